import { describe, expect, it } from 'vitest';
import { flattenTree, scrollToShow, treeHeight, treeWindow, expandedWithChildren } from '../src/logic/folderTreeRows';
import type { FolderTreeNode } from '../src/types/library';

const node = (path: string, children: FolderTreeNode[] = [], is_expanded = false, is_loading = false): FolderTreeNode =>
  ({
    name: path.slice(path.lastIndexOf('/') + 1),
    path,
    children,
    child_count: children.length,
    children_loaded: true,
    song_count: 0,
    cover_song_path: null,
    is_expanded,
    is_loading,
  }) as FolderTreeNode;

// /r/a (open: a1, a2 (closed: a2x)), /r/b (loading), /r/c
const tree = () => [
  node('/r/a', [node('/r/a/a1'), node('/r/a/a2', [node('/r/a/a2/a2x')])], true),
  node('/r/b', [], false, true),
  node('/r/c'),
];
const shape = (rows: ReturnType<typeof flattenTree>) => rows.map((r) => [r.node.path, r.depth, r.top, r.motion]);

describe('the tree as flat rows', () => {
  it('lists expanded children in tree order; a loading row is 24 px taller', () => {
    const rows = flattenTree(tree());
    expect(shape(rows)).toEqual([
      ['/r/a', 0, 0, null],
      ['/r/a/a1', 1, 48, null],
      ['/r/a/a2', 1, 96, null],
      ['/r/b', 0, 144, null],
      ['/r/c', 0, 216, null],
    ]);
    expect(treeHeight(rows)).toBe(264);
  });

  it('children of an opening node enter, a closing node keeps its children while they leave', () => {
    const t = tree();
    expect(shape(flattenTree(t, new Set(['/r/a']))).slice(1, 3).map((r) => r[3])).toEqual(['enter', 'enter']);
    const leaving = flattenTree(t, new Set(), new Set(['/r/a/a2']));
    expect(shape(leaving).slice(2, 4)).toEqual([
      ['/r/a/a2', 1, 96, null],
      ['/r/a/a2/a2x', 2, 144, 'leave'],
    ]);
    expect([...expandedWithChildren(t)]).toEqual(['/r/a']);
  });
});

describe('the drawn window', () => {
  const many = flattenTree([node('/r/big', Array.from({ length: 2000 }, (_, i) => node(`/r/big/${i}`)), true)]);
  it.each([
    // scrollTop, height, overscan → first, last, spacers
    [0, 480, 10, 0, 21, 0, 2001 * 48 - 21 * 48],
    [4800, 480, 10, 90, 121, 90 * 48, 2001 * 48 - 121 * 48],
    [4810, 480, 0, 100, 111, 100 * 48, 2001 * 48 - 111 * 48],
    [2001 * 48 - 480, 480, 10, 1981, 2001, 1981 * 48, 0],
  ])('at %i px in %i px with overscan %i: rows %i..%i', (top, height, overscan, first, last, above, below) => {
    expect(treeWindow(many, top, height, overscan)).toEqual({ first, last, topSpacer: above, bottomSpacer: below });
  });

  it.each([
    [{ top: 96, height: 48 }, 0, 480, null],
    [{ top: 96, height: 48 }, 120, 480, 96],
    [{ top: 960, height: 48 }, 0, 480, 528],
  ])('%o seen from %i in %i px scrolls to %o', (row, top, height, to) => {
    expect(scrollToShow(row, top, height)).toBe(to);
  });
});
