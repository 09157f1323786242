-- nvim-lint linter for zorvet, a checker for LaTeX source. nvim-lint calls
-- the function for each run, so the folder, the input and the options follow
-- the buffer: the checker runs in the folder of the nearest .zorvet, reads
-- the file itself while the buffer is unmodified (Neovim would send the text
-- re-encoded, and a Latin-1 file would lose its findings) and standard input
-- otherwise. Extra options: vim.b.zorvet_options or vim.g.zorvet_options, a
-- list such as { '-ab' }; the program: vim.g.zorvet_executable.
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

-- 'FILE:LINE: Warning: TEXT' and 'FILE:LINE: Error: TEXT', the reports
-- without a type word as errors, and faults of .zorvet (on standard error)
-- as warnings on the first line. Other lines (the empty line after a text
-- that ends in a line feed, the total line) give nothing.
local function parse(output, bufnr)
  local prefixes = { vim.api.nvim_buf_get_name(bufnr) .. ':', 'standard input:' }
  local found = {}
  for line in vim.gsplit(output, '\n', true) do
    if line:match('^%.zorvet:%d+: .* in info file$') then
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
  return {
    cmd = vim.g.zorvet_executable or 'zorvet',
    -- Without standard input nvim-lint appends the buffer's full path, which
    -- never begins with '-' and goes to the program without a shell.
    stdin = not reads_file,
    args = options(bufnr),
    cwd = directory(file ~= '' and file or (vim.fn.getcwd() .. '/')),
    stream = 'both',
    ignore_exitcode = true,
    parser = parse,
  }
end
