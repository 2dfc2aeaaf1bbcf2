# Prints the items of a desktop file's Exec line, one per line as "=" and the hex of its
# UTF-8 bytes, read by the desktop-entry rules: the value's escapes first, then quotes and
# their escapes, then "%%" as "%".
import configparser
import sys

c = configparser.RawConfigParser(interpolation=None)
c.optionxform = str
c.read(sys.argv[1], encoding='utf-8')
raw = c['Desktop Entry']['Exec']

value, i = '', 0
escapes = {'s': ' ', 'n': '\n', 't': '\t', 'r': '\r', '\\': '\\'}
while i < len(raw):
    if raw[i] == '\\' and i + 1 < len(raw) and raw[i + 1] in escapes:
        value += escapes[raw[i + 1]]
        i += 2
    else:
        value += raw[i]
        i += 1

items, item, inside, quoted, i = [], '', False, False, 0
while i < len(value):
    ch = value[i]
    if quoted:
        if ch == '\\' and i + 1 < len(value) and value[i + 1] in '"`$\\':
            item += value[i + 1]
            i += 1
        elif ch == '"':
            quoted = False
        else:
            item += ch
    elif ch == '"':
        quoted, inside = True, True
    elif ch in ' \t':
        if inside:
            items.append(item)
        item, inside = '', False
    else:
        item += ch
        inside = True
    i += 1
if inside:
    items.append(item)

for a in items:
    print('=' + a.replace('%%', '%').encode('utf-8').hex())
