// The navigation functions the pages call, over the router.
import { useRouter, type Router } from 'vue-router';
import { homeTargetToQuery, sectionPaths, type HomeTarget, type Section } from '../logic/routeQuery';

export interface NavigationRequest {
  section: Section | string;
  target?: HomeTarget;
}

interface Options {
  replace?: boolean;
}

export function createAppNavigation(router: Router) {
  const go = (path: string, query: Record<string, string>, options: Options = {}) =>
    options.replace ? router.replace({ path, query }) : router.push({ path, query });

  const openHome = (target: HomeTarget | null | undefined, options?: Options) =>
    go('/', homeTargetToQuery(target), options);
  const openHomeAll = (options?: Options) => go('/', {}, options);
  const openHomeArtist = (name: string, options?: Options) => openHome({ view: 'artist', filter: name }, options);
  const openHomeAlbum = (key: string, options?: Options) => openHome({ view: 'album', filter: key }, options);
  const openHomePlaylist = (id: string, options?: Options) => openHome({ view: 'playlist', filter: id }, options);
  const openHomeFolder = (path: string, options?: Options) => openHome({ view: 'folder', folder: path }, options);
  const openHomeStatistics = (options?: Options) => openHome({ view: 'statistics' }, options);
  const openArtists = (options?: Options) => go(sectionPaths.artists, {}, options);
  const openAlbums = (options?: Options) => go(sectionPaths.albums, {}, options);
  const openFavorites = (options?: Options) => go(sectionPaths.favorites, {}, options);
  const openRecent = (options?: Options) => go(sectionPaths.recent, {}, options);
  const openSettings = (options?: Options) => go(sectionPaths.settings, {}, options);

  function openApp(request: NavigationRequest, options?: Options) {
    if (request.section === 'home') return openHome(request.target, options);
    const path = (sectionPaths as Record<string, string>)[request.section];
    return go(path ?? '/', {}, options);
  }

  return {
    openApp,
    openHome,
    openHomeAll,
    openHomeArtist,
    openHomeAlbum,
    openHomePlaylist,
    openHomeFolder,
    openHomeStatistics,
    openArtists,
    openAlbums,
    openFavorites,
    openRecent,
    openSettings,
  };
}

export function useAppNavigation() {
  return createAppNavigation(useRouter());
}
