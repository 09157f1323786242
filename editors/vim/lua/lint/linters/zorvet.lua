-- nvim-lint linter for zorvet, a checker for LaTeX source. nvim-lint calls
-- the function for each run, so the folder, the input and the options follow
-- the buffer: the checker runs in the folder of the nearest .zorvet, reads
-- the file itself while the buffer is unmodified (Neovim would send the text
-- re-encoded, and a Latin-1 file would lose its findings) and standard input
-- otherwise. Extra options: vim.b.zorvet_options or vim.g.zorvet_options, a
-- list such as { '-ab' }; the program: vim.g.zorvet_executable. zorvet-json
-- beside it, when installed, runs in its place and gives each finding its
-- columns; without it the checker's lines give the line only.
local uv = vim.loop

local function is_file(path)
  local stat = uv.fs_stat(path)
  return stat ~= nil and stat.type == 'file'
end

-- The folder of the nearest .zorvet at or above file, up to the file system
-- root; the file's own folder when there is none.
local function directory(file)
  local dir = vim.fn.fnamemodify(file, ':p:h')
  local here = dir
  while true do
    if is_file(here .. '/.zorvet') then
      return here
    end
    local up = vim.fn.fnamemodify(here, ':h')
    if up == here then
      return dir
    end
    here = up
  end
end

local function options(bufnr)
  local given = vim.b[bufnr].zorvet_options or vim.g.zorvet_options or {}
  if type(given) == 'string' then
    local list = {}
    for word in given:gmatch('%S+') do
      table.insert(list, word)
    end
    return list
  end
  return vim.deepcopy(given)
end

local severity = vim.diagnostic.severity

-- zorvet-json, installed beside zorvet: the name with -json added (before
-- .exe), so a path set for the checker finds it in the same folder.
local function json_program(program)
  local base = program:match('^(.*)%.[eE][xX][eE]$')
  return base and (base .. '-json.exe') or (program .. '-json')
end

-- The columns of a line's characters and of its end, each from 1: in the
-- bytes of the file, which holds the text in 'fileencoding', and in the
-- buffer's UTF-8. Where each character is one byte in the file (Latin-1),
-- the line itself.
local function line_columns(bufnr, lnum, fenc)
  local line = vim.api.nvim_buf_get_lines(bufnr, lnum - 1, lnum, false)[1] or ''
  if #vim.fn.iconv(line, 'utf-8', fenc) == vim.fn.strchars(line) then
    return line
  end
  local in_file, in_buffer = {}, {}
  local bytes, col = 1, 1
  for _, char in ipairs(vim.fn.split(line, [[\zs]])) do
    table.insert(in_file, bytes)
    table.insert(in_buffer, col)
    local size = #vim.fn.iconv(char, 'utf-8', fenc)
    bytes = bytes + (size > 0 and size or #char)
    col = col + #char
  end
  table.insert(in_file, bytes)
  table.insert(in_buffer, col)
  return { in_file, in_buffer }
end

-- The byte column in the buffer of a byte column of the file. The checker
-- counts the file's bytes; the buffer holds UTF-8, which differs when the
-- file was read in another 'fileencoding' (Latin-1, say), and the byte
-- order mark of line 1 is no part of the line. A column inside a character
-- gives the column after it. Both columns count from 1. Each line is walked
-- once, into lines.
local function buffer_column(bufnr, lnum, column, lines)
  local fenc = vim.bo[bufnr].fileencoding
  local same = fenc == '' or fenc == 'utf-8'
  local bom = (lnum == 1 and vim.bo[bufnr].bomb and fenc:match('^utf%-?8$')) and 3 or 0
  column = math.max(1, column - bom)
  if same then
    return column
  end
  lines[lnum] = lines[lnum] or line_columns(bufnr, lnum, fenc)
  if type(lines[lnum]) == 'string' then
    local line = lines[lnum]
    local chars = vim.fn.strchars(line)
    if column > chars then
      return #line + column - chars
    end
    return vim.fn.byteidxcomp(line, column - 1) + 1
  end
  local in_file, in_buffer = lines[lnum][1], lines[lnum][2]
  if column > in_file[#in_file] then
    return in_buffer[#in_buffer] + column - in_file[#in_file]
  end
  -- The first character that begins at or after the column.
  local low, high = 1, #in_file
  while low < high do
    local mid = math.floor((low + high) / 2)
    if in_file[mid] < column then
      low = mid + 1
    else
      high = mid
    end
  end
  return in_buffer[low]
end

-- A line of zorvet-json: the finding with its range (the end excluded, as
-- in Neovim's diagnostics), the id as its code. The three reports of no
-- token have a line only.
local function json_finding(line, bufnr, read_file, lines)
  local ok, f = pcall(vim.fn.json_decode, line)
  if not ok or type(f) ~= 'table' or type(f.line) ~= 'number' or type(f.message) ~= 'string' then
    return nil
  end
  local lnum = math.max(0, f.line - 1)
  -- A message that ends in the line feed of its token loses it, as the
  -- checker's two lines lose their empty second one.
  local d = { lnum = lnum, end_lnum = lnum, col = 0, message = (f.message:gsub('\r?\n$', '')),
    severity = f.severity == 'warning' and severity.WARN or severity.ERROR, source = 'zorvet' }
  if type(f.id) == 'string' and f.id ~= '' then
    d.code = f.id
  end
  if type(f.column) == 'number' and type(f.end_column) == 'number' then
    local convert = read_file and buffer_column or function(_, _, c) return c end
    d.col = convert(bufnr, f.line, f.column, lines) - 1
    d.end_col = math.max(d.col, convert(bufnr, f.line, f.end_column, lines) - 1)
  end
  return d
end

-- From zorvet-json a JSON object a line; from zorvet 'FILE:LINE: Warning:
-- TEXT' and 'FILE:LINE: Error: TEXT', the reports without a type word as
-- errors. Faults of .zorvet (on standard error) come as warnings on the
-- first line. Other lines (the empty line after a text that ends in a line
-- feed, the total line) give nothing.
local function parse(output, bufnr, read_file)
  local prefixes = { vim.api.nvim_buf_get_name(bufnr) .. ':', 'standard input:' }
  local found = {}
  local lines = {}
  for line in vim.gsplit(output, '\n', true) do
    if line:sub(1, 1) == '{' then
      local d = json_finding(line, bufnr, read_file, lines)
      if d then
        table.insert(found, d)
      end
    elseif line:match('^%.zorvet:%d+: .* in info file$') then
      table.insert(found, { lnum = 0, col = 0, severity = severity.WARN, message = line,
        source = 'zorvet' })
    else
      for _, prefix in ipairs(prefixes) do
        if line:sub(1, #prefix) == prefix then
          local lnum, text = line:sub(#prefix + 1):match('^(%d+): (.*)$')
          if lnum then
            local level = severity.ERROR
            if text:sub(1, 9) == 'Warning: ' then
              level, text = severity.WARN, text:sub(10)
            elseif text:sub(1, 7) == 'Error: ' then
              text = text:sub(8)
            end
            table.insert(found, { lnum = tonumber(lnum) - 1, col = 0, severity = level,
              message = text, source = 'zorvet' })
          end
          break
        end
      end
    end
  end
  return found
end

return function()
  local bufnr = vim.api.nvim_get_current_buf()
  local file = vim.api.nvim_buf_get_name(bufnr)
  local reads_file = file ~= '' and not vim.bo[bufnr].modified and is_file(file)
  local program = vim.g.zorvet_executable or 'zorvet'
  local json = json_program(program)
  return {
    cmd = vim.fn.executable(json) == 1 and json or program,
    -- Without standard input nvim-lint appends the buffer's full path, which
    -- never begins with '-' and goes to the program without a shell.
    stdin = not reads_file,
    args = options(bufnr),
    cwd = directory(file ~= '' and file or (vim.fn.getcwd() .. '/')),
    stream = 'both',
    ignore_exitcode = true,
    parser = function(output, buffer)
      return parse(output, buffer, reads_file)
    end,
  }
end
