import { describe, expect, it } from 'vitest';
import {
  canConfirmInput,
  deleteMessage,
  dropEdge,
  reorderTarget,
  selectOnClick,
  selectOnContextMenu,
  startsDrag,
} from '../src/logic/playlistSelection';
import { placeMenu } from '../src/logic/menuPlacement';
import { isBenignWindowError } from '../src/logic/fatalError';

const ids = ['a', 'b', 'c', 'd', 'e'];
const sel = (selected: string[], last: string | null) => ({ selected: new Set(selected), last });
const plain = (s: { selected: Set<string>; last: string | null }) => ({ selected: [...s.selected].sort(), last: s.last });

describe('playlist selection', () => {
  it.each([
    ['a plain click selects the row alone', sel(['a', 'c'], 'c'), 'd', {}, ['d'], 'd'],
    ['Shift adds the range from the last selected one and keeps it', sel(['b'], 'b'), 'd', { shift: true }, ['b', 'c', 'd'], 'b'],
    ['Shift upwards adds the range too', sel(['e'], 'e'), 'c', { shift: true }, ['c', 'd', 'e'], 'e'],
    ['Shift without a previous selection selects the row alone', sel([], null), 'c', { shift: true }, ['c'], 'c'],
    ['Shift from a playlist that is gone adds nothing', sel(['x'], 'x'), 'c', { shift: true }, ['x'], 'x'],
    ['Ctrl toggles a row on', sel(['a'], 'a'), 'c', { ctrl: true }, ['a', 'c'], 'c'],
    ['Ctrl toggles a row off', sel(['a', 'c'], 'a'), 'c', { ctrl: true }, ['a'], 'c'],
    ['Meta acts as Ctrl', sel(['a'], 'a'), 'b', { meta: true }, ['a', 'b'], 'b'],
  ])('%s', (_, current, clicked, keys, selected, last) => {
    expect(plain(selectOnClick(ids, current, clicked, keys))).toEqual({ selected, last });
  });

  it('a right click on an unselected row makes it the only selection; on a selected one keeps all', () => {
    expect(plain(selectOnContextMenu(sel(['a', 'b'], 'b'), 'd')).selected).toEqual(['d']);
    expect(plain(selectOnContextMenu(sel(['a', 'b'], 'b'), 'a')).selected).toEqual(['a', 'b']);
  });

  it.each([
    [2, 'x', '确定要删除 2 个播放列表吗？'],
    [1, 'x', '确定要删除 1 个播放列表吗？'],
    [0, '晚安', '确定要删除播放列表 "晚安" 吗？'],
  ])('the delete question for %i selected', (n, name, text) => {
    expect(deleteMessage(n, name)).toBe(text);
  });
});

describe('reordering playlists', () => {
  it.each([
    [5, 0, false],
    [5.01, 0, true],
    [3, 4, false],
    [3, 4.01, true],
  ])('a move by (%s, %s) starts a drag: %s', (dx, dy, starts) => {
    expect(startsDrag(100, 100, 100 + dx, 100 + dy)).toBe(starts);
  });

  it.each([
    ['onto the top of a later row', 0, 3, 'top', 2],
    ['onto the bottom of a later row', 0, 3, 'bottom', 3],
    ['onto the top of an earlier row', 3, 1, 'top', 1],
    ['onto the bottom of an earlier row', 3, 1, 'bottom', 2],
    ['onto the bottom half of its own row', 2, 2, 'bottom', null],
    ['onto the top half of its own row', 2, 2, 'top', null],
    ['onto the top of the next row', 2, 3, 'top', null],
  ])('dropped %s', (_, from, over, edge, to) => {
    expect(reorderTarget(from, over, edge as 'top' | 'bottom')).toBe(to);
  });

  it('the upper half of a row is its top edge', () => {
    expect([dropEdge(10, 0, 40), dropEdge(20, 0, 40), dropEdge(39, 0, 40)]).toEqual(['top', 'bottom', 'bottom']);
  });
});

describe('menu placement', () => {
  it.each([
    ['room enough: at the pointer', 100, 100, { x: 100, y: 100 }],
    ['near the bottom: upwards', 100, 750, { x: 100, y: 630 }],
    ['near the right: leftwards', 1150, 100, { x: 950, y: 100 }],
    ['near the bottom right corner: up and left', 1150, 750, { x: 950, y: 630 }],
    ['a tall menu near the top stays 8 px from the edge', 100, 60, { x: 100, y: 8 }],
  ])('%s', (_, x, y, at) => {
    const height = _.includes('tall') ? 780 : 120;
    expect(placeMenu(x, y, 200, height, 1200, 800)).toEqual(at);
  });
});

describe('the input dialog', () => {
  it.each([
    ['', false],
    ['   ', false],
    ['\t\n', false],
    [' 夜曲 ', true],
  ])('%j can be confirmed: %s', (text, ok) => {
    expect(canConfirmInput(text)).toBe(ok);
  });
});

describe('window errors that leave the interface', () => {
  it.each([
    [null, 'ResizeObserver loop completed with undelivered notifications.', true],
    [undefined, 'ResizeObserver loop limit exceeded', true],
    [new Error('ResizeObserver loop completed'), 'ResizeObserver loop completed', false],
    [null, 'Script error.', false],
    [null, 'Uncaught TypeError: x is undefined', false],
  ])('%s / %s: benign %s', (error, message, benign) => {
    expect(isBenignWindowError(error, message)).toBe(benign);
  });
});
