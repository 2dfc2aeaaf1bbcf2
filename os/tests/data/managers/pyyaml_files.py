# Writes game managers' YAML files the way the managers write them: with PyYAML
# (python3-yaml), yaml.safe_dump(..., default_flow_style=False), which sorts the keys, folds a
# long plain value over lines at 80 columns, and quotes and escapes a value that needs it.
#
#   python3 pyyaml_files.py                        the fixtures of this folder
#   python3 pyyaml_files.py lutris|bottles IN OUT  each text of the JSON list in file IN as the
#                                                  prefix of a Lutris game file (or the folder of
#                                                  a Bottles data file), OUT/<index>.yml
import json
import os
import sys

import yaml


def lutris_game(prefix, allow_unicode=False):
    # A Wine game's configuration as Lutris keeps it: the game's section with its executable
    # and prefix, then the system's and the runner's.
    config = {
        'game': {'arch': 'win64', 'exe': prefix + '/drive_c/Games/Harbor Lights/game.exe',
                 'prefix': prefix},
        'system': {'disable_runtime': False, 'prefix': '/not/this'},
        'wine': {'dxvk': True, 'version': 'lutris-7.2-2-x86_64'},
    }
    return yaml.safe_dump(config, default_flow_style=False, allow_unicode=allow_unicode)


def bottles_data(folder):
    # Bottles' data file: the bottles folder the user chose in its preferences.
    return yaml.safe_dump({'custom_bottles_path': folder}, default_flow_style=False)


HOME = '/home/player/Games/'
FIXTURES = {
    # A long value with blanks is folded over two lines.
    'lutris-folded.yml': lutris_game(
        HOME + 'Harbor Lights Deluxe Edition - Game of the Decade Collection/wine prefix'),
    # ': ' and ' #' would end a plain value: single quotes, a quote doubled.
    'lutris-quoted.yml': lutris_game(HOME + "it's: here #1"),
    'lutris-folded-quoted.yml': lutris_game(
        HOME + "Harbor Lights: Deluxe Edition - Game of the Decade Collection's/wine prefix"),
    # Blanks at the end are kept in quotes.
    'lutris-blanks.yml': lutris_game(HOME + 'two  blanks '),
    'lutris-tilde.yml': lutris_game('~/Games/harbor-lights'),
    # Letters outside ASCII: double quotes with escapes, folded with an escaped line end; or
    # as they are where the writer allows it.
    'lutris-escaped.yml': lutris_game(HOME + 'Ünïcode préfixe'),
    'lutris-folded-escaped.yml': lutris_game(
        HOME + 'Harbor Lights Édition Deluxe - Collection du Jeu de la Décennie/préfixe wine'),
    'lutris-utf8.yml': lutris_game(HOME + 'Ünïcode préfixe 日本', allow_unicode=True),
    # A native game has no prefix.
    'lutris-native.yml': yaml.safe_dump(
        {'game': {'exe': '/home/player/Games/harbor-lights/start.sh'},
         'linux': {}, 'system': {'disable_runtime': False}}, default_flow_style=False),
    'bottles-data.yml': bottles_data('/mnt/games/Bottles Library'),
    'bottles-data-folded.yml': bottles_data(
        '/mnt/games/A Very Long Folder Name For Every Bottle Of The Harbor Lights Collection'),
    'bottles-data-default.yml': bottles_data(''),
    # A folder picked from inside Flatpak's sandbox through the document portal.
    'bottles-data-portal.yml': bottles_data('/run/user/1000/doc/5b1c8e2f/Bottles'),
}


def main():
    if len(sys.argv) == 1:
        here = os.path.dirname(os.path.abspath(__file__))
        for name, text in FIXTURES.items():
            with open(os.path.join(here, name), 'w', encoding='utf-8') as f:
                f.write(text)
        return
    kind, source, out = sys.argv[1:4]
    with open(source, encoding='utf-8') as f:
        texts = json.load(f)
    for i, text in enumerate(texts):
        if kind == 'lutris':
            data = lutris_game(text, allow_unicode=i % 2 == 1)
        else:
            data = bottles_data(text)
        with open(os.path.join(out, '%d.yml' % i), 'w', encoding='utf-8') as f:
            f.write(data)


main()
