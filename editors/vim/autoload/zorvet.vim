" Helpers of the ALE linters for zorvet: the program, the folder to run it
" in, whether to hand it the file or the buffer, and the reading of its
" output.

" The folder of the nearest .zorvet at or above the buffer's file, up to the
" file system root; the file's own folder when there is none. The checker
" reads .zorvet from its working folder only, so it runs there.
function! zorvet#Directory(buffer) abort
  let l:dir = fnamemodify(bufname(a:buffer), ':p:h')
  let l:here = l:dir
  while 1
    if filereadable(l:here . '/.zorvet')
      return l:here
    endif
    let l:up = fnamemodify(l:here, ':h')
    if l:up ==# l:here
      return l:dir
    endif
    let l:here = l:up
  endwhile
endfunction

" An unmodified buffer is checked from its file: the editor re-encodes the
" text it sends, so a Latin-1 file sent as the buffer would lose its findings.
function! zorvet#ReadsFile(buffer) abort
  return !getbufvar(a:buffer, '&modified')
        \ && filereadable(fnamemodify(bufname(a:buffer), ':p'))
endfunction

" zorvet-json, installed beside zorvet, gives each finding its columns: the
" name with -json added (before .exe), so a path set for the checker finds
" the companion in the same folder.
function! zorvet#JsonProgram(program) abort
  return a:program =~? '\.exe$' ? a:program[: -5] . '-json.exe' : a:program . '-json'
endfunction

" The companion when it is there; the checker alone otherwise (an older
" install), whose lines carry the line only.
function! zorvet#AleExecutable(buffer) abort
  let l:program = ale#Var(a:buffer, 'tex_zorvet_executable')
  let l:json = zorvet#JsonProgram(l:program)
  return executable(l:json) ? l:json : l:program
endfunction

" ALE's %s is the full path, quoted for the shell; it never begins with '-'.
" Without it the checker reads the buffer that ALE sends on standard input.
function! zorvet#AleCommand(buffer) abort
  let l:options = ale#Var(a:buffer, 'tex_zorvet_options')
  " The handler needs to know which bytes the columns count.
  call setbufvar(a:buffer, 'zorvet_read_file', zorvet#ReadsFile(a:buffer))
  return '%e'
        \ . (empty(l:options) ? '' : ' ' . ale#command#EscapeCommandPart(l:options))
        \ . (zorvet#ReadsFile(a:buffer) ? ' %s' : '')
endfunction

" The columns of a line's characters and of its end, each from 1: in the
" bytes of the file, which holds the text in 'fileencoding', and in the
" buffer's bytes, in 'encoding'. Where each character is one byte in the
" file (Latin-1), the line itself.
function! s:LineColumns(buffer, lnum, fenc) abort
  let l:line = get(getbufline(a:buffer, a:lnum), 0, '')
  if len(iconv(l:line, &encoding, a:fenc)) == strchars(l:line)
    return l:line
  endif
  let [l:in_file, l:in_buffer] = [[], []]
  let [l:bytes, l:col] = [1, 1]
  for l:char in split(l:line, '\zs')
    call add(l:in_file, l:bytes)
    call add(l:in_buffer, l:col)
    let l:size = len(iconv(l:char, &encoding, a:fenc))
    let l:bytes += l:size > 0 ? l:size : len(l:char)
    let l:col += len(l:char)
  endfor
  return [add(l:in_file, l:bytes), add(l:in_buffer, l:col)]
endfunction

" The byte column in the buffer of a byte column of the file. The checker
" counts the file's bytes; Vim holds the text in 'encoding', which differs
" when the file was read in another 'fileencoding' (Latin-1, say), and the
" byte order mark of line 1 is no part of the line. A column inside a
" character gives the column after it. Each line is walked once, into
" a:lines.
function! s:BufferColumn(buffer, lnum, column, lines) abort
  if !getbufvar(a:buffer, 'zorvet_read_file', 0)
    return a:column   " the buffer went on standard input, as Vim holds it
  endif
  let l:fenc = getbufvar(a:buffer, '&fileencoding')
  let l:same = empty(l:fenc) || l:fenc ==# &encoding
  let l:bom = a:lnum == 1 && getbufvar(a:buffer, '&bomb') && l:fenc =~? '^utf-\=8$' ? 3 : 0
  let l:column = max([1, a:column - l:bom])
  if l:same
    return l:column
  endif
  if !has_key(a:lines, a:lnum)
    let a:lines[a:lnum] = s:LineColumns(a:buffer, a:lnum, l:fenc)
  endif
  if type(a:lines[a:lnum]) == v:t_string
    let l:line = a:lines[a:lnum]
    let l:chars = strchars(l:line)
    return l:column > l:chars ? len(l:line) + l:column - l:chars
          \ : byteidxcomp(l:line, l:column - 1) + 1
  endif
  let [l:in_file, l:in_buffer] = a:lines[a:lnum]
  if l:column > l:in_file[-1]
    return l:in_buffer[-1] + l:column - l:in_file[-1]
  endif
  " The first character that begins at or after the column.
  let [l:low, l:high] = [0, len(l:in_file) - 1]
  while l:low < l:high
    let l:mid = (l:low + l:high) / 2
    if l:in_file[l:mid] < l:column
      let l:low = l:mid + 1
    else
      let l:high = l:mid
    endif
  endwhile
  return l:in_buffer[l:low]
endfunction

" A line of zorvet-json: the finding with its range, the id as its code.
" The three reports of no token have a line only.
function! s:JsonItem(buffer, line, lines) abort
  try
    let l:f = json_decode(a:line)
  catch
    return {}
  endtry
  if type(l:f) != type({}) || !has_key(l:f, 'line') || !has_key(l:f, 'message')
    return {}
  endif
  " A message that ends in the line feed of its token loses it, as the
  " checker's two lines lose their empty second one.
  let l:item = {'lnum': l:f.line, 'type': get(l:f, 'severity', '') ==# 'warning' ? 'W' : 'E',
        \ 'text': substitute(l:f.message, '\r\=\n$', '', '')}
  if !empty(get(l:f, 'id', ''))
    let l:item.code = l:f.id
  endif
  if has_key(l:f, 'column') && has_key(l:f, 'end_column')
    let l:item.col = s:BufferColumn(a:buffer, l:f.line, l:f.column, a:lines)
    " ALE's end is the last byte; an empty range (a line end) has none.
    let l:end = s:BufferColumn(a:buffer, l:f.line, l:f.end_column, a:lines)
    if l:end > l:item.col
      let l:item.end_col = l:end - 1
    endif
  endif
  return l:item
endfunction

" Findings as items of the location list. From zorvet-json, a JSON object a
" line. From zorvet: 'FILE:LINE: Warning: TEXT' and 'FILE:LINE: Error:
" TEXT', the reports without a type word as errors. Faults of .zorvet (on
" standard error) come as warnings on the first line. The empty line that
" follows a text ending in a line feed and the total line match nothing.
function! zorvet#Parse(file, lines, ...) abort
  let l:buffer = a:0 ? a:1 : -1
  let l:prefixes = [a:file . ':', 'standard input:']
  let l:items = []
  let l:columns = {}
  for l:line in a:lines
    if l:line[0] ==# '{'
      let l:item = s:JsonItem(l:buffer, l:line, l:columns)
      if !empty(l:item)
        call add(l:items, l:item)
      endif
      continue
    endif
    if l:line =~# '^\.zorvet:\d\+: .* in info file$'
      call add(l:items, {'lnum': 1, 'type': 'W', 'text': l:line})
      continue
    endif
    for l:prefix in l:prefixes
      if stridx(l:line, l:prefix) == 0
        let l:match = matchlist(l:line[len(l:prefix):], '^\(\d\+\): \(.*\)$')
        if !empty(l:match)
          let l:type = 'E'
          let l:text = l:match[2]
          if l:text =~# '^Warning: '
            let [l:type, l:text] = ['W', l:text[9:]]
          elseif l:text =~# '^Error: '
            let l:text = l:text[7:]
          endif
          call add(l:items, {'lnum': str2nr(l:match[1]), 'type': l:type, 'text': l:text})
        endif
        break
      endif
    endfor
  endfor
  return l:items
endfunction

function! zorvet#AleHandle(buffer, lines) abort
  return zorvet#Parse(fnamemodify(bufname(a:buffer), ':p'), a:lines, a:buffer)
endfunction

" The linter, the same for the filetypes tex and plaintex. lint_file makes
" ALE pass no buffer on standard input while the file is read, and run the
" file check only when the file changes on disk (on entering and saving).
function! zorvet#AleLinter() abort
  return {
        \ 'name': 'zorvet',
        \ 'executable': function('zorvet#AleExecutable'),
        \ 'cwd': function('zorvet#Directory'),
        \ 'command': function('zorvet#AleCommand'),
        \ 'lint_file': function('zorvet#ReadsFile'),
        \ 'output_stream': 'both',
        \ 'callback': 'zorvet#AleHandle',
        \ }
endfunction
