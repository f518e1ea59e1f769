#!/usr/bin/env python3
"""Writes the libFuzzer dictionaries tests/fuzz/<target>.dict.

The scene words come from the type registry (`longshot --list-types`: components, fields, enum
members) and the content folder (prefab, block, material and animator names); the scenario words
from the step and check sources; the rest from the formats' member names. Run it again after the
formats or the registry change:

    fuzz/make_dicts.py [--longshot build/debug/longshot]
"""
import argparse
import json
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

JSON_TOKENS = ['{', '}', '[', ']', ':', ',', '"', '""', 'true', 'false', 'null', '-', '0', '-0', '0.5', '1e308',
               '1e400', '-1e400', '4294967296', '2147483648', '-2147483649', '9223372036854775808', '1e-45',
               '\\u0000', '\\ud800', '\\n', '\\"']

SAVE = ['Level', 'Coins', 'players', 'hashOfSaveData', '_music', '_sound', '_sensitivity', 'Name', 'MagizeUpdation',
        'BulletUpdation', 'ScopeUpdation', 'TextureLocked', 'damage', 'range', 'zoom', 'mazine', 'Locked',
        'BulletTexturelocked', 'BulletTextureEquiped', 'gunTextureEquipped']
PREFS = ['firsttime', 'PlayerName', 'Avatar', 'Flag', 'ShownTutorial', 'IsFirsttime', 'SHOW_GARAGE']
MATERIAL = ['name', 'pattern', 'color', 'secondColor', 'emission', 'scale', 'roughness', 'doubleSided', 'unlit',
            'comment', '_', '#', '#ffffff', '#00000000', 'materials/', '.json']
ANIMATOR = ['parameters', 'states', 'transitions', 'defaultState', 'name', 'type', 'default', 'length', 'speed',
            'loop', 'pose', 'speedParameter', 'from', 'to', 'conditions', 'parameter', 'mode', 'threshold',
            'exitTime', 'hasExitTime', 'duration', 'canTransitionToSelf', 'Any State', 'Float', 'Int', 'Bool',
            'Trigger', 'If', 'IfNot', 'Greater', 'Less', 'Equals', 'NotEqual', 'idle', 'walk', 'run', 'shoot',
            'dead', 'bolt', 'reload']
SCENE_MEMBERS = ['name', 'settings', 'objects', 'include', 'id', 'tag', 'layer', 'active', 'position', 'rotation',
                 'scale', 'components', 'children', 'prefab', 'overrides', 'type', 'enabled', 'fields', 'target',
                 'method', 'arg', '#', '>', 'prefab:', 'render', 'physics', 'navigation', 'box', 'plane', 'sphere',
                 'capsule', 'MainCamera']
XML = ['<', '>', '</', '/>', '="', "='", '<?xml version="1.0"?>', '?>', '<!--', '-->', '<![CDATA[', ']]>',
       '<!DOCTYPE', '<!ENTITY', '&amp;', '&lt;', '&gt;', '&quot;', '&apos;', '&#', '&#x', ';', 'xmlns:', 'games',
       'game', 'id', 'icon', 'title', 'url', 'featured', 'encoding="UTF-8"']


def quoted(word):
    return '"' + word.replace('\\', '\\\\').replace('"', '\\"') + '"'


def json_words(words):
    """A member or value name both bare and as a JSON string."""
    out = []
    for w in words:
        out.append(w)
        out.append('"' + w + '"')
    return out


def scene_words(longshot):
    env = dict(os.environ, LONGSHOT_CONTENT_DIR=os.path.join(ROOT, 'content'))
    data = os.path.join(os.path.dirname(os.path.abspath(longshot)), 'make-dicts-data')
    types = json.loads(subprocess.run([longshot, '--list-types', '--data-dir', data], env=env, check=True,
                                      capture_output=True, text=True).stdout)
    words = list(SCENE_MEMBERS)
    for group in ('components', 'records'):
        for tname, t in types.get(group, {}).items():
            words.append(tname)
            for fname, f in t.get('fields', {}).items():
                words.append(fname)
                words.extend(f.get('members', []))
            words.extend(t.get('methods', {}).keys())
    for folder in ('prefabs', 'blocks', 'materials', 'animators'):
        for f in sorted(os.listdir(os.path.join(ROOT, 'content', folder))):
            if f.endswith('.json') and f != 'town.json':  # the town is too big to build many times a second
                words.append(f[:-5] if folder in ('prefabs', 'blocks', 'materials') else folder + '/' + f)
    return words


def scenario_words():
    words = ['do', 'scene', 'launches', 'steps']
    pattern = re.compile(r'(?:Register\w+\(|value\(|contains\(|find\(|\[)"([A-Za-z_][A-Za-z0-9_]*)"')
    for dirpath, _, files in os.walk(os.path.join(ROOT, 'src', 'engine')):
        for f in files:
            if f.startswith(('Scenario', 'ServiceScenario')) and f.endswith('.cpp'):
                with open(os.path.join(dirpath, f)) as src:
                    words.extend(pattern.findall(src.read()))
    words += ['SavedGame.json', 'prefs.json', 'SplashScreen', 'MainMenu', 'Sample', 'info', 'warning', 'error', 'any']
    return words


def write(name, words):
    seen, lines = set(), []
    for w in words:
        if w in seen:
            continue
        seen.add(w)
        lines.append(quoted(w))
    path = os.path.join(ROOT, 'tests', 'fuzz', name + '.dict')
    with open(path, 'w') as out:
        out.write('# Written by fuzz/make_dicts.py; run it again rather than editing.\n')
        out.write('\n'.join(lines) + '\n')
    print(f'{path}: {len(lines)} words')


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--longshot', default=os.path.join(ROOT, 'build', 'debug', 'longshot'))
    args = ap.parse_args()
    if not os.access(args.longshot, os.X_OK):
        sys.exit(f'make_dicts: no executable {args.longshot} (build the debug preset first)')
    write('save', JSON_TOKENS + json_words(SAVE))
    write('prefs', JSON_TOKENS + json_words(PREFS))
    write('material', JSON_TOKENS + json_words(MATERIAL))
    write('animator', JSON_TOKENS + json_words(ANIMATOR))
    write('scene', JSON_TOKENS + json_words(scene_words(args.longshot)))
    write('scenario', JSON_TOKENS + json_words(scenario_words()))
    write('promo_xml', XML)


if __name__ == '__main__':
    main()
