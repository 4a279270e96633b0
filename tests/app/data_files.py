#!/usr/bin/env python3
"""Independent reader and writer of config.dat, for the tests.

The request comes as JSON on standard input:
  {"command": "read", "path": PATH}                 -> prints the fields of config.dat
  {"command": "write", "path": PATH, "config": {...}} -> writes config.dat

Fields are printed one a line as "dotted.key value", the value in JSON (so
texts are quoted and ASCII-escaped) and lists with their length under ".n".
"""
import json
import struct
import sys


def utf16_field(raw):
    text = raw.decode('utf-16-le', errors='surrogatepass')
    return text.split('\0', 1)[0]


def config_read(path):
    data = open(path, 'rb').read()
    pos = 0
    version, count = struct.unpack_from('<BH', data, pos)
    pos += 3
    favorites = []
    for _ in range(count):
        name, fpath, reserved = struct.unpack_from('<64s2048s512s', data, pos)
        pos += 2624
        favorites.append({'name': utf16_field(name), 'path': utf16_field(fpath),
                          'reserved': reserved.hex()})
    (length,) = struct.unpack_from('<H', data, pos)
    pos += 2
    folder = data[pos:pos + 2 * length].decode('utf-16-le')
    pos += 2 * length
    (scan_count,) = struct.unpack_from('<H', data, pos)
    pos += 2
    scans = []
    for _ in range(scan_count):
        (raw,) = struct.unpack_from('<2048s', data, pos)
        pos += 2048
        scans.append(utf16_field(raw))
    return {'version': version, 'favorites': favorites, 'folder': folder, 'scans': scans,
            'size': len(data), 'consumed': pos}


def config_write(path, fields):
    out = struct.pack('<BH', 1, len(fields['favorites']))
    for fav in fields['favorites']:
        out += struct.pack('<64s2048s512s', fav['name'].encode('utf-16-le'),
                           fav['path'].encode('utf-16-le'), bytes.fromhex(fav.get('reserved', '')))
    folder = fields['folder'].encode('utf-16-le')
    out += struct.pack('<H', len(folder) // 2) + folder
    out += struct.pack('<H', len(fields['scans']))
    for scan in fields['scans']:
        out += struct.pack('<2048s', scan.encode('utf-16-le'))
    open(path, 'wb').write(out)


def flatten(prefix, value, out):
    if isinstance(value, dict):
        for key, item in value.items():
            flatten(prefix + '.' + key if prefix else key, item, out)
    elif isinstance(value, list):
        out.append('%s.n %d' % (prefix, len(value)))
        for index, item in enumerate(value):
            flatten('%s.%d' % (prefix, index), item, out)
    else:
        out.append('%s %s' % (prefix, json.dumps(value)))


def print_fields(value):
    lines = []
    flatten('', value, lines)
    print('\n'.join(lines))


def main():
    request = json.load(sys.stdin)
    if request['command'] == 'read':
        print_fields(config_read(request['path']))
    elif request['command'] == 'write':
        config_write(request['path'], request['config'])
    else:
        sys.exit(2)


if __name__ == '__main__':
    main()
