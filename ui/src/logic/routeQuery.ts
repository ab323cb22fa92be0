// The Home page's address and the navigation state, in both directions.

export type ViewMode = 'all' | 'artist' | 'album' | 'playlist' | 'folder' | 'statistics' | 'favorites' | 'recent';

export interface HomeTarget {
  view?: string;
  filter?: string;
  folder?: string;
}

export type Query = Record<string, unknown>;

// A query value: a list counts as its first element, any other non-text as empty.
export function queryText(v: unknown): string {
  const first = Array.isArray(v) ? v[0] : v;
  return typeof first === 'string' ? first : '';
}

export function homeTargetToQuery(target: HomeTarget | null | undefined): Record<string, string> {
  const view = target?.view;
  if (view === 'artist' || view === 'album' || view === 'playlist') return { view, filter: target?.filter ?? '' };
  if (view === 'folder') return target?.folder ? { view, folder: target.folder } : { view };
  if (view === 'statistics') return { view };
  return {};
}

export interface RouteNavigation {
  viewMode: ViewMode;
  filterCondition: string;
  // For the folder view: the folder the address names ('' for none).
  folder?: string;
}

// What the address says of the navigation state; null leaves the state alone.
export function routeToNavigation(path: string, query: Query): RouteNavigation | null {
  if (path === '/favorites') return { viewMode: 'favorites', filterCondition: '' };
  if (path === '/recent') return { viewMode: 'recent', filterCondition: '' };
  if (path !== '/') return null;
  if (!('view' in query) && !('filter' in query) && !('folder' in query)) return { viewMode: 'all', filterCondition: '' };
  const view = queryText(query.view);
  const filter = queryText(query.filter);
  if (view === 'artist' || view === 'album' || view === 'playlist') {
    return filter ? { viewMode: view, filterCondition: filter } : { viewMode: 'all', filterCondition: '' };
  }
  if (view === 'folder') return { viewMode: 'folder', filterCondition: '', folder: queryText(query.folder) };
  if (view === 'statistics') return { viewMode: 'statistics', filterCondition: '' };
  return { viewMode: 'all', filterCondition: '' };
}

export interface NavigationView {
  currentViewMode: string;
  filterCondition: string;
  currentFolderFilter: string;
}

// The query of "/" for the navigation state, keeping the query's other keys.
export function navigationToQuery(current: Query, nav: NavigationView): Query {
  const { view: _v, filter: _f, folder: _d, ...rest } = current;
  const out: Query = { ...rest };
  const mode = nav.currentViewMode;
  if (mode === 'artist' || mode === 'album' || mode === 'playlist') {
    if (nav.filterCondition) {
      out.view = mode;
      out.filter = nav.filterCondition;
    }
  } else if (mode === 'statistics') {
    out.view = 'statistics';
  } else if (mode === 'folder') {
    out.view = 'folder';
    if (nav.currentFolderFilter) out.folder = nav.currentFolderFilter;
  }
  return out;
}

export function sameViewTriple(a: Query, b: Query): boolean {
  return (
    queryText(a.view) === queryText(b.view) &&
    queryText(a.filter) === queryText(b.filter) &&
    queryText(a.folder) === queryText(b.folder)
  );
}

export type Section = 'home' | 'artists' | 'albums' | 'favorites' | 'recent' | 'settings';

export const sectionPaths: Record<Exclude<Section, 'home'>, string> = {
  artists: '/artists',
  albums: '/albums',
  favorites: '/favorites',
  recent: '/recent',
  settings: '/settings',
};
