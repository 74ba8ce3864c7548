#!/usr/bin/env python3
"""Checks that include lines never run upward.

Layers, lowest first, and inside each layer its concept sub-folders, lowest
first. A file may include its own folder, a lower sub-folder of its layer and
any lower layer; anything else is reported. Exit status 1 on any report.

Usage: tools/check-includes.py [repository folder]
"""
import os
import re
import sys

LAYERS = [
    ('core', ['text', 'values', 'messages', 'params', 'files', 'linux']),
    ('dsp', ['signal', 'events', 'voice', 'reverb']),
    ('synth', ['params', 'tuning', 'processor', 'patches', 'engine']),
    ('gui/framework', ['svg', 'drawing', 'motion', 'events', 'widgets', 'popups', 'app', 'platform']),
    ('resources', ['fonts', 'images', 'icons']),
    ('gui/widgets', ['kit', 'decor', 'labels', 'buttons', 'meters', 'controls', 'lists']),
    ('gui/popups', ['lifecycle', 'keypad', 'param', 'message', 'trees', 'files']),
    ('product/panels', ['displays', 'sequencer', 'patcher', 'settings']),
    ('product/view', ['theme', 'resources', 'kit', 'controller', 'main', 'sections']),
    ('plugin', []),
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def place(path):
    """(layer index, sub-folder index) of a repository path, or None."""
    for li, (layer, subs) in enumerate(LAYERS):
        if path.startswith(layer + '/'):
            rest = path[len(layer) + 1:]
            first = rest.split('/')[0] if '/' in rest else ''
            si = subs.index(first) if first in subs else -1
            return li, si
    return None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    root = os.path.abspath(root)
    reports = []
    for layer, _ in LAYERS:
        for folder, _, files in os.walk(os.path.join(root, layer)):
            for name in files:
                if not name.endswith(('.h', '.hpp', '.c', '.cpp')):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                here = place(path)
                with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
                    text = f.read()
                for target in INCLUDE.findall(text):
                    there = place(target)
                    if there is None or here is None:
                        continue
                    if there[0] > here[0] or (there[0] == here[0] and there[1] > here[1]):
                        reports.append(f'{path}: includes {target}, which lies above it')
    for r in reports:
        print(r)
    print(f'{len(reports)} upward includes')
    return 1 if reports else 0


if __name__ == '__main__':
    sys.exit(main())
