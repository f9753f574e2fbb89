#!/usr/bin/env python3
"""compare.py [--menu-from FILE] OUT1 [OUT2]: what DOS did in a boot
captured by boot.sh.

One boot: print its summary. Two: print both side by side where they
differ and exit 1 if they differ (0 when the same). --menu-from names the
CONFIG.SYS whose MENU texts the kernel showed: they are the menu, not what
the configuration did, and are left out.
Summary: the CONFIG-phase screen lines (after the kernel's banner / menu
prompt, before FreeCOM's banner), the AUTOEXEC-phase screen lines (after
FreeCOM's banner, up to the first prompt), the environment (ENVP.TXT typed
at the prompt by --probe, else ENV.TXT), and every other *.TXT file."""
import os, re, sys


def summary(out, menu_from):
    t = open(os.path.join(out, 'transcript.txt'), encoding='utf-8').read().split('\n')
    fc = [i for i, l in enumerate(t) if l.startswith('FreeCom version')]
    fc = fc[-1] if fc else len(t)
    head = 0
    for i, l in enumerate(t[:fc]):
        if ('Singlestepping (F8) is' in l or l.startswith('C: HD1, ') or 'Press F8 to trace' in l
                or l.startswith('Booting from Hard Disk') or 'either version 2, or (at your option)' in l):
            head = i + 1
    # the menu itself is not what the configuration did: drop the kernel's
    # prompt and the MENU lines' texts of the original (--menu-from)
    menu = set()
    if menu_from:
        for l in open(menu_from, 'rb').read().decode('cp437').splitlines():
            m = re.match(r'(?i)^\s*!?\s*menu(\s+(.*))?$', l)
            if m:
                menu.add((m.group(2) or '').strip())
    # the kernel quotes a failing line with its number and its menu prefix;
    # both change by design when the menu is gone: normalise them
    cfg = []
    for l in t[head:fc]:
        if not l.strip() or re.fullmatch(r'\s*\^', l) or 'Select from Menu [' in l \
                or l.strip() in menu:
            continue
        l = re.sub(r'error in line \d+', 'error in line #', l)
        l = re.sub(r'^>>>[0-9]+\?\s*', '>>>', l)
        cfg.append(l)
    auto = []
    for l in t[fc + 1:]:
        if re.match(r'^[A-Z]:\\[^>]*>', l):
            break
        if l.strip():
            auto.append(l)
    files = {}
    fd = os.path.join(out, 'files')
    for n in sorted(os.listdir(fd)) if os.path.isdir(fd) else []:
        if n == 'DONE.TXT':
            continue
        b = open(os.path.join(fd, n), 'rb').read().decode('cp437')
        files[n] = [l for l in b.replace('\r\n', '\n').split('\n') if l != '']
    env = files.pop('ENVP.TXT', None)
    if env is None:
        env = files.pop('ENV.TXT', [])
    status = open(os.path.join(out, 'status')).read().split()[0]
    if any('lines may be missing' in l for l in t):
        status += ' (transcript has a gap)'
    return {'status': [status], 'config-screen': cfg, 'autoexec-screen': auto,
            'environment (sorted)': sorted(env), 'environment order': env,
            **{'file ' + k: v for k, v in files.items()}}


def show(s):
    for k, v in s.items():
        print('[%s]' % k)
        for l in v:
            print('   ' + l)


args = sys.argv[1:]
menu_from = None
if args[:1] == ['--menu-from']:
    menu_from, args = args[1], args[2:]
if len(args) == 1:
    show(summary(args[0], menu_from))
    sys.exit(0)
if len(args) != 2:
    print(__doc__, file=sys.stderr)
    sys.exit(2)
a, b = summary(args[0], menu_from), summary(args[1], menu_from)
diff = False
for k in list(a) + [k for k in b if k not in a]:
    va, vb = a.get(k, ['(absent)']), b.get(k, ['(absent)'])
    if va != vb:
        if k in ('environment order', 'file ENV.TXT') and sorted(va) == sorted(vb):
            print('[%s] same variables, other order (note only):' % k)
            print('   A: ' + ' | '.join(va))
            print('   B: ' + ' | '.join(vb))
            continue
        diff = True
        print('[%s] DIFFERS' % k)
        sa, sb = set(va), set(vb)
        for l in va:
            print('   A%s %s' % ('-' if l not in sb else ' ', l))
        for l in vb:
            print('   B%s %s' % ('+' if l not in sa else ' ', l))
print('SAME' if not diff else 'DIFFERENT')
sys.exit(1 if diff else 0)
