#!/usr/bin/env python3
"""Checks the layering of the libraries under src/.

Every folder under src/ (every room under src/foundation and src/catalogue) is one library; its
CMakeLists.txt names the libraries it links. A subfolder with a CMakeLists.txt
of its own (src/taskeditor/ui) is a library of its own, named there. A source may include headers only
of its own library and of the libraries it links, directly or through them,
and a library that does not link Qt Widgets may include no widget header.
The links run one way (no cycle), and the folders of rooms hold no sources
beside their rooms.
Usage: check_layering.py <source tree> <Qt include folder>
"""
import os
import re
import sys

src_root = os.path.join(sys.argv[1], 'src')
widgets_dir = os.path.join(sys.argv[2], 'QtWidgets')

LIBRARY = re.compile(r'varnok_library\(\s*(\w+)')
LINK = re.compile(r'target_link_libraries\(\s*(\w+)(.*?)\)', re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)


def library_folders():
    """Library name -> its folder below src ("foundation/text", "zip", ...)."""
    folders = {}
    for top in sorted(os.listdir(src_root)):
        path = os.path.join(src_root, top)
        if not os.path.isdir(path):
            continue
        if top == 'foundation':
            for room in sorted(os.listdir(path)):
                if os.path.isdir(os.path.join(path, room)):
                    folders['foundation_' + room] = 'foundation/' + room
        else:
            folders[top] = top
            for sub in sorted(os.listdir(path)):
                cmake = os.path.join(path, sub, 'CMakeLists.txt')
                if os.path.isfile(cmake):
                    declared = LIBRARY.search(open(cmake, encoding='utf-8').read())
                    if declared:
                        folders[declared.group(1)] = top + '/' + sub
    return folders


def links(folders):
    """Library -> the names its CMakeLists.txt links (any visibility)."""
    result = {}
    for name, folder in folders.items():
        text = open(os.path.join(src_root, folder, 'CMakeLists.txt'), encoding='utf-8').read()
        for target, args in LINK.findall(text):
            result.setdefault(target, set()).update(args.split())
    # the aggregate of all rooms
    text = open(os.path.join(src_root, 'foundation', 'CMakeLists.txt'), encoding='utf-8').read()
    for target, args in LINK.findall(text):
        result.setdefault(target, set()).update(args.split())
    return result


def reachable(name, graph, seen=None):
    seen = set() if seen is None else seen
    for dep in graph.get(name, ()):
        if dep not in seen:
            seen.add(dep)
            reachable(dep, graph, seen)
    return seen


def main():
    folders = library_folders()
    graph = links(folders)
    by_folder = {folder: name for name, folder in folders.items()}
    faults = []
    for name, folder in sorted(folders.items()):
        allowed = reachable(name, graph) | {name}
        widgets = 'Qt6::Widgets' in allowed
        for dirpath, subdirs, files in os.walk(os.path.join(src_root, folder)):
            # a nested library is checked on its own
            subdirs[:] = [d for d in subdirs
                          if os.path.relpath(os.path.join(dirpath, d), src_root) not in by_folder]
            for f in files:
                if not f.endswith(('.cpp', '.h')):
                    continue
                path = os.path.join(dirpath, f)
                for inc in INCLUDE.findall(open(path, encoding='utf-8').read()):
                    parts = inc.split('/')
                    owner = by_folder.get('/'.join(parts[:2])) or by_folder.get(parts[0])
                    if owner and owner not in allowed:
                        faults.append(f'{os.path.relpath(path, src_root)}: includes "{inc}" of {owner}, '
                                      f'which {name} does not link')
                    if not widgets and '/' not in inc and os.path.exists(os.path.join(widgets_dir, inc)):
                        faults.append(f'{os.path.relpath(path, src_root)}: widget header <{inc}> in a logic library')
    # links run one way: no library reaches itself
    for name in sorted(folders):
        if name in reachable(name, graph):
            faults.append(f'{name} links itself through its dependencies (a cycle)')
    # a folder of rooms keeps its code in the rooms
    for top in ('foundation', 'catalogue'):
        for f in sorted(os.listdir(os.path.join(src_root, top))):
            if f.endswith(('.cpp', '.h')):
                faults.append(f'{top}/{f}: a source beside the rooms of {top}')
    for fault in faults:
        print(fault)
    print(f'{len(folders)} libraries checked, {len(faults)} layering faults')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
