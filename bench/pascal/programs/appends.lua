function build()
  local chunk = ''
  for i = 1, 1024 do chunk = chunk .. 'x' end
  local s = ''
  for i = 1, 1024 do s = s .. chunk end
  return #s
end
