#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets into tests/fuzz/corpus.

Run from the repository root whenever a target's input layout changes; the
seeds are committed so that a fuzz run and the replay in `make test` start
from the same inputs.  Each seed is a well-formed input of its target, so
that the fuzzer starts from the paths that matter.
"""
import io
import os
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus')
SIGNATURE = b'KVX\x01sfx\x02'


def write(target, name, data, root=ROOT):
    folder = os.path.join(root, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def raw_deflate(data, level=9, strategy=zlib.Z_DEFAULT_STRATEGY):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 9, strategy)
    return c.compress(data) + c.flush()


def python_zip(entries, comment=b'', method=zipfile.ZIP_DEFLATED):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w', method) as z:
        for name, data in entries:
            z.writestr(name, data)
        z.comment = comment
    return buf.getvalue()


def info_zip(args, files):
    with tempfile.TemporaryDirectory() as d:
        for name, data in files.items():
            path = os.path.join(d, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'wb') as f:
                f.write(data)
        out = subprocess.run(['sh', '-c', 'cd "$0" && ' + args, d], check=True, stdout=subprocess.PIPE)
        if out.stdout:
            return out.stdout
        with open(os.path.join(d, 'out.zip'), 'rb') as f:
            return f.read()


class ZipCrypto:
    def __init__(self, password):
        self.k = [0x12345678, 0x23456789, 0x34567890]
        for c in password:
            self.update(c)

    @staticmethod
    def _crc(v, b):
        c = (v ^ b) & 0xFF
        for _ in range(8):
            c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
        return (v >> 8) ^ c

    def update(self, b):
        self.k[0] = self._crc(self.k[0], b)
        self.k[1] = ((self.k[1] + (self.k[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        self.k[2] = self._crc(self.k[2], self.k[1] >> 24)

    def encrypt(self, data):
        out = bytearray()
        for b in data:
            t = (self.k[2] | 2) & 0xFFFF
            out.append(b ^ (((t * (t ^ 1)) >> 8) & 0xFF))
            self.update(b)
        return bytes(out)


TEXT = b''.join(b'line %d of a text that repeats\n' % i for i in range(60))


def crafted(entries, count=None, comment=b'', comment_len=None):
    """A stored zip written field by field (see the mksfx tests)."""
    out, cd = b'', b''
    for e in entries:
        data, name = e['data'], e['name']
        crc, size = zlib.crc32(data), len(data)
        cs, us = e.get('lsizes', (size, size))
        lx, cx, cc = e.get('lextra', b''), e.get('cextra', b''), e.get('ccomment', b'')
        cd += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, e.get('cflags', 0), 0, 0, 0x21, crc, size,
                          size, len(name), len(cx), len(cc), 0, 0, 0, len(out)) + name + cx + cc
        out += struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, e.get('lflags', 0), 0, 0, 0x21, crc, cs, us,
                           len(name), len(lx)) + name + lx + data
    n = len(entries) if count is None else count
    return out + cd + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, n, n, len(cd), len(out),
                                  len(comment) if comment_len is None else comment_len) + comment


def extract_seeds():
    plain = python_zip([('a.txt', TEXT), ('dir/', b''), ('dir/b.bin', bytes(range(256)) * 4), ('empty', b'')])
    write('extract', 'plain', b'\x00' + plain)
    write('extract', 'plain-prefixed', b'\x05' + plain)
    write('extract', 'stored', b'\x01' + python_zip([('s/t/u.txt', b'stored bytes')], method=zipfile.ZIP_STORED))
    write('extract', 'encrypted', b'\x02' + info_zip('zip -q -P pw out.zip a.txt b.txt',
                                                     {'a.txt': TEXT, 'b.txt': b'short'}))
    write('extract', 'descriptor', b'\x00' + info_zip('zip -q -fd out.zip a.txt', {'a.txt': TEXT}))
    write('extract', 'empty', b'\x00' + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 0, 0, 0, 0, 0))


def inflate_seeds():
    write('inflate', 'empty-fixed', b'\x03\x00')
    write('inflate', 'stored', raw_deflate(TEXT[:300], 0))
    write('inflate', 'fixed', raw_deflate(TEXT, 9, zlib.Z_FIXED))
    write('inflate', 'dynamic', raw_deflate(TEXT * 3, 9))
    write('inflate', 'binary', raw_deflate(bytes(range(256)) * 8 + b'\x00' * 3000, 6))
    write('inflate', 'literals', raw_deflate(bytes((i * 7919) & 0xFF for i in range(2000)), 1))


def lzma_seeds():
    """Method 14 data behind a 2-byte size (in units of 4 bytes), from xz's
    raw LZMA1 encoder (whose streams end with a marker), several lc/lp/pb
    and dictionaries."""
    cases = [('text', TEXT * 3, 3, 0, 2, 1 << 20), ('binary', bytes(range(256)) * 8 + b'\x00' * 3000, 0, 2, 0, 1 << 16),
             ('small-dict', TEXT * 2, 1, 1, 1, 4096)]
    for name, data, lc, lp, pb, dictionary in cases:
        data = data[:len(data) // 4 * 4]
        options = f'dict={dictionary},lc={lc},lp={lp},pb={pb}'
        raw = subprocess.run(['xz', '--format=raw', '--lzma1=' + options, '-c'], input=data,
                             capture_output=True, check=True).stdout
        props = struct.pack('<BBHBI', 5, 4, 5, (pb * 5 + lp) * 9 + lc, dictionary)
        write('lzma', name, struct.pack('<H', len(data) // 4) + props + raw)


def tar_seeds(mksfx='build/host/mksfx', stub='build/win64/ambrel-stub.exe'):
    """The tar streams of solid self-extractors from mksfx (folders, a long
    UTF-8 name, an empty file, a long ASCII name in ustar's prefix and name,
    a time of whole seconds), taken out with 7z.  The seeds *-earlier-layout
    are streams of earlier builds (a pax header for every member)."""
    trees = {'small': {'a.txt': TEXT[:300], 'sub/b.bin': bytes(range(256)), 'empty': b''},
             'names': {'\u00e9t\u00e9/' + 'n' * 120 + '.txt': TEXT[:50], 'plain.txt': b'x'},
             'split': {'p' * 60 + '/' + 'n' * 60 + '.txt': TEXT[:40], 'whole-second.txt': b'y'}}
    for name, files in trees.items():
        with tempfile.TemporaryDirectory() as tmp:
            for rel, text in files.items():
                path = os.path.join(tmp, 'in', rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, 'wb') as f:
                    f.write(text)
                if rel.startswith('whole-second'):
                    os.utime(path, (1700000000, 1700000000))
            exe = os.path.join(tmp, 'solid.exe')
            subprocess.run([mksfx, '--stub', stub, '-o', exe, '--folder', os.path.join(tmp, 'in'), '--solid'],
                           check=True, capture_output=True)
            tar = subprocess.run(['7z', 'x', '-so', exe], check=True, capture_output=True).stdout
            write('tar', name, tar)


def container_seeds():
    pe_at, settings_at, stub_end, entry = 0x80, 0x200, 0x400, 0x1234
    for name, flags, text in [('whole-crc', 0, b'C:\\Apps\x00\x00Start?\x00Caption\x00Info text\x00'),
                              ('skip-headers', 0x800 | 0x10, b'\x00\x00\x00\x00\x00'),
                              ('no-text-block', 0, b'')]:
        f = bytearray(stub_end)
        f[0:2] = b'MZ'
        f[60:64] = struct.pack('<I', pe_at)
        f[pe_at:pe_at + 2] = b'PE'
        f[pe_at + 40:pe_at + 44] = struct.pack('<I', entry)
        for i in range(pe_at + 248, stub_end):
            f[i] = (i * 7 + 3) & 0xFF
        f += text
        archive_start = len(f)
        zipped = python_zip([('a.txt', b'data')])
        end_record = archive_start + len(zipped) - 22
        f += zipped
        text_offset = stub_end if text else 0
        fields = struct.pack('<IIIIII10sHH8s4sH', 0, archive_start, text_offset, end_record, 4, flags,
                             b'', 1, 0, b'', struct.pack('<I', entry), 0)
        f[settings_at:settings_at + 60] = SIGNATURE + fields
        region = bytearray(f[:archive_start])
        region[settings_at + 8:settings_at + 12] = b'\x00' * 4
        start = pe_at + 248 if flags & 0x800 else 0
        crc = zlib.crc32(bytes(region[start:]))
        fields = struct.pack('<I', crc) + fields[4:]
        f[settings_at + 8:settings_at + 60] = fields
        write('container', name, fields + bytes(f))


def catalogue_seeds():
    with open(os.path.join(os.path.dirname(ROOT), '..', '..', 'tools', 'packres', 'catalogue.txt'), 'rb') as f:
        texts = [line.split(b'"')[1] for line in f if b'"' in line]
    write('catalogue', 'texts', raw_deflate(b'\x00'.join(texts)[:5000] + b'\x00'))
    write('catalogue', 'short', raw_deflate(b'one\x00two\x00'))
    write('catalogue', 'full', raw_deflate(b'x' * 5617))


def cmdline_seeds():
    for i, (opt, path, line) in enumerate([
            (0, b'C:\\dir\\SETUP.EXE', b'SETUP.EXE -auto "D:\\Out dir"'),
            (0, b'C:\\dir\\SETUP.EXE', b'"C:\\dir\\SETUP.EXE" -info'),
            (0, b'C:\\a\\b.exe', b'b.exe /NOAUTO'),
            (0, b'C:\\a\\a long program name for the help.exe', b'x -AUTO .'),
            (1, b'C:\\\x82\\\x82\\s.exe', b's.exe -auto C:\\\x82\\' + b'\x82' * 300),
            (2, b'D:\\s.exe', b's.exe'),
    ]):
        write('cmdline', 'line%d' % i, bytes([opt]) + path + b'\x00' + line)


def decrypt_seeds():
    for i, (opt, password, data) in enumerate([(0, b'pw', TEXT[:500]), (1, b'p\xe4ss', b'x' * 3000),
                                              (0, b'', b'')]):
        crc, time = zlib.crc32(data), 0xA3C5
        check = (time >> 8) if opt & 1 else (crc >> 24)
        header = bytes(range(11)) + bytes([check])
        enc = ZipCrypto(password).encrypt(header + data)
        write('decrypt', 'entry%d' % i, bytes([opt]) + struct.pack('<IH', crc, time) + password + b'\x00' + enc)


def zip_reader_seeds():
    write('zip_reader', 'python', python_zip([('a.txt', TEXT), ('d/', b''), ('d/e', b'e')], comment=b'note'))
    write('zip_reader', 'streamed', info_zip('printf data | zip -q -fz- - -', {}))
    write('zip_reader', 'zip64', info_zip('seq 1 100 | zip -q out.zip -', {}))
    write('zip_reader', 'encrypted', info_zip('zip -q -P pw out.zip a.txt', {'a.txt': TEXT}))
    one = lambda name, **kw: dict(name=name, data=b'payload of ' + name, **kw)
    z64 = lambda *v: struct.pack('<HH', 1, 8 * len(v)) + b''.join(struct.pack('<Q', x) for x in v)
    write('zip_reader', 'cut-comment', crafted([dict(name=b'inner.zip', data=crafted([one(b'file')]))],
                                                comment=b'0123456789', comment_len=100))
    write('zip_reader', 'count-short', crafted([one(b'a'), one(b'b'), one(b'c')], count=2))
    write('zip_reader', 'zip64-field', crafted([one(b'a.txt', lsizes=(0xFFFFFFFF, 0xFFFFFFFF),
                                                    lextra=z64(16, 16), cextra=z64(16, 16, 0))]))
    write('zip_reader', 'bit3-central', crafted([one(b'a.txt', cflags=8)]))


def mksfx_args_seeds():
    """Argument files for mksfx, and a text block with the builder's notes."""
    write('mksfx_args', 'options', b'# a release\n\n  --folder\napp dir\n--exclude-vcs\n--exclude=*.o\n-o\nout.exe\n'
                                   b'--version\nComments=x\n--execution-level\nhighestAvailable\n')
    write('mksfx_args', 'text-block', b'C:\\Apps\0\0Hello\0Cap\0Info\0mksfx-notes 1\nbuilder=mksfx 1.0\n'
                                      b'stub=i686 (PE32), 49152 bytes, CRC-32 0x01234567\nexcluded-files=3\n'
                                      b'excluded-folders=1\n\0')
    write('mksfx_args', 'nested', b'--folder\nx\n@in.args\n')


def texts_block(rows):
    """A texts block: rows of (Windows language id, [(number, UTF-8 text)])."""
    table, records = b'', b''
    for language, texts in rows:
        row = b''.join(struct.pack('<H', n) + t + b'\0' for n, t in texts)
        table += struct.pack('<HHII', language, 0, len(records), len(row))
        records += row
    packed = raw_deflate(records)
    return b'Atx1' + struct.pack('<HHII', len(rows), 0, len(packed), len(records)) + table + packed


def texts_seeds():
    """Texts files for the builder, texts blocks for the stub."""
    write('texts_file', 'sections', '\ufeffUNZIP_BUTTON=&Go\r\n# comment\n\n[de]\nHELP=Hilfe zu %s\\nmehr\n'
                                    '[ja]\nUNZIPPED_COUNT=%d 個のファイルを展開しました\n'.encode())
    write('texts_file', 'refused', b'UNZIPPED_COUNT=%s\nNO_KEY=x\n')
    write('texts_block', 'two-rows', texts_block([
        (0x0407, [(21, 'Dateien: %d'.encode()), (34, b'Entpacke %s'), (0x1001, b'&Entpacken')]),
        (0, [(70, b'My Setup'), (0x2000, b'Password?')])]))
    write('texts_block', 'refused-texts', texts_block([
        (0x0411, [(21, b'%s%s'), (43, b'100%'), (99, b'x'), (0x7001, b'y'), (34, b'\xff\xfe %s')])]))


REGRESSIONS = os.path.join(os.path.dirname(ROOT), 'regressions')


def regression_inputs():
    """Inputs of faults found before the fuzz targets existed, in each
    target's layout.  Inputs that fuzzing finds are copied in as found."""
    # A catalogue stream of 5617 bytes without a single terminator: every
    # text ran on past the table.
    write('catalogue', 'texts-without-terminators', raw_deflate(b'x' * 5617), REGRESSIONS)
    # A settings record whose region reaches 2 GB: the self-check allocated
    # all of it before reading a byte.
    fields = struct.pack('<IIIIII10sHH8s4sH', 1, 0x7FFFFFF0, 0, 0, 0, 0, b'', 1, 0, b'', b'', 0)
    write('container', 'huge-self-check-region', fields + b'MZ' + b'\x00' * 14, REGRESSIONS)
    # The builder wrapped the zip stored inside when the end record's
    # comment ran past the end of the file, and dropped the record that the
    # end record's count left out.
    one = lambda name: dict(name=name, data=b'payload of ' + name)
    write('zip_reader', 'comment-past-the-end', crafted([dict(name=b'inner.zip', data=crafted([one(b'file')]))],
                                                         comment=b'0123456789', comment_len=100), REGRESSIONS)
    write('zip_reader', 'count-below-the-records', crafted([one(b'a'), one(b'b'), one(b'c')], count=2), REGRESSIONS)
    write('zip_reader', 'locator-bytes-in-a-comment',
          crafted([dict(one(b'a.txt'), ccomment=b'PK\x06\x07' + b'x' * 16)]), REGRESSIONS)


if __name__ == '__main__':
    regression_inputs()
    for make in [extract_seeds, inflate_seeds, lzma_seeds, tar_seeds, container_seeds, catalogue_seeds, cmdline_seeds, decrypt_seeds,
                 aes_entry_seeds, zip_reader_seeds, mksfx_args_seeds, texts_seeds]:
        make()
    sys.exit(0)
