#!/usr/bin/env python3
"""Watch a QEMU guest through its monitor socket: poll the VGA text screen
(pmemsave of 0xB8000), merge the frames into a transcript (scrolling undone),
type a menu key when the menu is up, poll the image for the done-file with
mtools, then quit QEMU through the monitor. Used by boot.sh."""
import argparse, os, re, socket, subprocess, sys, time

ap = argparse.ArgumentParser()
ap.add_argument('--mon', required=True)
ap.add_argument('--img', required=True)          # IMAGE@@OFFSET for mtools
ap.add_argument('--out', required=True)
ap.add_argument('--done', default='DONE.TXT')
ap.add_argument('--timeout', type=float, default=40)
ap.add_argument('--key')
ap.add_argument('--menu-text')
ap.add_argument('--pid', type=int)
ap.add_argument('--probe', action='store_true',
                help='at the first steady C:\\> prompt type SET>C:\\ENVP.TXT '
                     'and ECHO done>C:\\DONE.TXT (end of the run)')
a = ap.parse_args()
PROMPT_RE = re.compile(r'^[A-Z]:\\[^>]*>$')
KEYS = {' ': 'spc', '>': 'shift-dot', ':': 'shift-semicolon', '\\': 'backslash',
        '.': 'dot', '=': 'equal', '-': 'minus', '%': 'shift-5', '\n': 'ret'}


def keyname(c):
    if c in KEYS:
        return KEYS[c]
    if c.isupper():
        return 'shift-' + c.lower()
    return c

# the FreeDOS kernel's menu prompt (as kernel 2042 shows it)
MENU_RE = re.compile(a.menu_text if a.menu_text else r'Select from Menu \[')


class Monitor:
    def __init__(self, path, deadline):
        while True:
            try:
                self.s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.s.connect(path)
                break
            except OSError:
                if time.time() > deadline:
                    raise
                time.sleep(0.05)
        self.s.settimeout(5)
        self.read_prompt()

    def read_prompt(self):
        buf = b''
        while not buf.endswith(b'(qemu) '):
            d = self.s.recv(65536)
            if not d:
                raise EOFError
            buf += d
        return buf

    def cmd(self, c):
        self.s.sendall(c.encode() + b'\n')
        return self.read_prompt()


def decode(raw):
    chars = bytes(raw[0::2])
    lines = []
    for r in range(25):
        row = chars[r * 80:(r + 1) * 80]
        row = bytes(b if b >= 0x20 else 0x20 for b in row)
        lines.append(row.decode('cp437').rstrip())
    return lines


def merge(transcript, prev, frame):
    """transcript's last 25 lines are prev; frame is the screen now."""
    if prev is None:
        return list(frame)
    nonblank = [i for i, l in enumerate(prev) if l]
    cur = nonblank[-1] if nonblank else -1     # the cursor line may change
    for s in range(0, 26):
        ok = True
        for i in range(25 - s):
            p, f = prev[s + i], frame[i]
            if not (f == p or p == '' or s + i == cur):
                ok = False
                break
        if ok and s == 25 and any(prev):
            break
        if ok:
            return transcript[:len(transcript) - 25] + prev[:s] + list(frame)
    # a cleared screen, or more than 24 lines scrolled between two polls
    return transcript + [GAP] + list(frame)


GAP = '----- (screen cleared or scrolled past a poll: lines may be missing) -----'


def done_there():
    r = subprocess.run(['mdir', '-b', '-i', a.img, '::/' + a.done],
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                       env=dict(os.environ, MTOOLS_SKIP_CHECK='1'))
    return r.returncode == 0 and a.done.upper() in r.stdout.decode(errors='replace').upper()


start = time.time()
deadline = start + a.timeout
status = 'timeout'
mon = None
transcript, prev = [], None
key_sent = a.key is None
key_at = None
probed, steady, last_prompt = False, 0, None
fr = os.path.join(a.out, 'frame.bin')
try:
    mon = Monitor(a.mon, deadline)
    settle = None
    polls = 0
    while time.time() < deadline:
        mon.cmd('pmemsave 0xb8000 4000 "%s"' % fr)
        with open(fr, 'rb') as f:
            raw = f.read()
        if len(raw) == 4000:
            frame = decode(raw)
            if frame != prev:
                transcript = merge(transcript, prev, frame)
                prev = frame
        if not key_sent and prev and any(MENU_RE.search(l) for l in prev):
            time.sleep(0.3)
            mon.cmd('sendkey %s' % a.key)
            key_sent, key_at = True, time.time() - start
        if a.probe and not probed and prev:
            nb = [l for l in prev if l]
            if nb and PROMPT_RE.match(nb[-1]):
                steady = steady + 1 if nb[-1] == last_prompt else 1
                last_prompt = nb[-1]
                if steady >= 3:
                    for c in 'SET>C:\\ENVP.TXT\nECHO done>C:\\DONE.TXT\n':
                        mon.cmd('sendkey ' + keyname(c))
                        time.sleep(0.03)
                    probed = True
            else:
                steady = 0
        if settle is not None:
            if time.time() >= settle:
                status = 'done'
                break
        elif polls % 4 == 0 and done_there():
            settle = time.time() + 0.7      # let the screen settle
        if a.pid:
            try:
                os.kill(a.pid, 0)
            except OSError:
                status = 'qemu-ended'
                break
        polls += 1
        time.sleep(0.03)
except (OSError, EOFError) as e:
    status = 'monitor-error: %s' % e
finally:
    if mon:
        try:
            mon.s.sendall(b'quit\n')
        except OSError:
            pass
with open(os.path.join(a.out, 'screen.txt'), 'w') as f:
    f.write('\n'.join(prev or []) + '\n')
with open(os.path.join(a.out, 'transcript.txt'), 'w') as f:
    while transcript and transcript[-1] == '':
        transcript.pop()
    f.write('\n'.join(transcript) + '\n')
with open(os.path.join(a.out, 'status'), 'w') as f:
    f.write('%s %.1fs%s\n' % (status, time.time() - start,
                              '' if key_at is None else ' key@%.1fs' % key_at))
print('%s: %s %.1fs' % (a.out, status, time.time() - start), file=sys.stderr)
sys.exit(0 if status == 'done' else 1)
