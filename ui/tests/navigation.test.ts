import { describe, expect, it } from 'vitest';
import { homeTargetToQuery, navigationToQuery, routeToNavigation, sameViewTriple } from '../src/logic/routeQuery';
import { findContainingRoot, isSameOrInside } from '../src/logic/folderPaths';
import type { FolderTreeNode } from '../src/types/library';

describe('address to navigation state', () => {
  it.each([
    ['/', {}, { viewMode: 'all', filterCondition: '' }],
    ['/', { view: 'artist' }, { viewMode: 'all', filterCondition: '' }],
    ['/', { view: 'artist', filter: 'Adele' }, { viewMode: 'artist', filterCondition: 'Adele' }],
    ['/', { view: ['artist', 'album'], filter: 'x' }, { viewMode: 'artist', filterCondition: 'x' }],
    ['/', { view: 'playlist', filter: ['17', '18'] }, { viewMode: 'playlist', filterCondition: '17' }],
    ['/', { view: 'folder' }, { viewMode: 'folder', filterCondition: '', folder: '' }],
    ['/', { view: 'folder', folder: '/m/a' }, { viewMode: 'folder', filterCondition: '', folder: '/m/a' }],
    ['/', { view: 'statistics' }, { viewMode: 'statistics', filterCondition: '' }],
    ['/', { view: 'nonsense' }, { viewMode: 'all', filterCondition: '' }],
    ['/', { filter: 'x' }, { viewMode: 'all', filterCondition: '' }],
    ['/favorites', { view: 'artist', filter: 'x' }, { viewMode: 'favorites', filterCondition: '' }],
    ['/recent', {}, { viewMode: 'recent', filterCondition: '' }],
    ['/settings', { view: 'artist' }, null],
  ])('%s %j', (path, query, expected) => {
    expect(routeToNavigation(path, query)).toEqual(expected);
  });
});

describe('navigation state to address', () => {
  const nav = (currentViewMode: string, filterCondition = '', currentFolderFilter = '') => ({
    currentViewMode,
    filterCondition,
    currentFolderFilter,
  });

  it.each([
    [nav('artist', 'Adele'), { view: 'artist', filter: 'Adele' }],
    [nav('artist'), {}],
    [nav('statistics', 'x'), { view: 'statistics' }],
    [nav('folder', '', '/m'), { view: 'folder', folder: '/m' }],
    [nav('folder'), { view: 'folder' }],
    [nav('favorites'), {}],
  ])('%j', (state, query) => {
    expect(navigationToQuery({ other: '1', view: 'album', filter: 'k' }, state)).toEqual({ other: '1', ...query });
  });

  it('rewrites the address only when the view triple differs', () => {
    expect(sameViewTriple({ view: 'artist' }, {})).toBe(false);
    expect(sameViewTriple({ view: 'folder', extra: 1 }, { view: ['folder'] })).toBe(true);
  });

  it.each([
    [{ view: 'album', filter: '' }, { view: 'album', filter: '' }],
    [{ view: 'folder' }, { view: 'folder' }],
    [{ view: 'folder', folder: '/m' }, { view: 'folder', folder: '/m' }],
    [{ view: 'statistics', filter: 'x' }, { view: 'statistics' }],
    [{ view: 'all' }, {}],
    [null, {}],
  ])('home target %j', (target, query) => {
    expect(homeTargetToQuery(target)).toEqual(query);
  });
});

describe('active root', () => {
  const node = (path: string) => ({ path }) as FolderTreeNode;

  it('is the longest root holding the folder, compared with / only and case-sensitively', () => {
    const roots = [node('/music'), node('/music/jazz/'), node('/Music/x'), node('/mus')];
    expect(findContainingRoot(roots, '/music/jazz/live')?.path).toBe('/music/jazz/');
    expect(findContainingRoot(roots, '/music/rock')?.path).toBe('/music');
    expect(findContainingRoot(roots, '/MUSIC/rock')).toBeUndefined();
    expect(isSameOrInside('/music\\jazz', '/music')).toBe(false);
    expect(isSameOrInside('/musicals', '/music')).toBe(false);
  });
});
