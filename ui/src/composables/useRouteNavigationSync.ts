// The two links between the Home page's address and the `navigation` store.
import { watch } from 'vue';
import { useRoute, useRouter } from 'vue-router';
import { useNavigationStore } from '../stores/navigation';
import { useLibraryStore } from '../stores/library';
import { navigationToQuery, routeToNavigation, sameViewTriple, queryText } from '../logic/routeQuery';
import { findContainingRoot } from '../logic/folderPaths';

export function useRouteNavigationSync() {
  const route = useRoute();
  const router = useRouter();
  const navigation = useNavigationStore();
  const library = useLibraryStore();

  function routeToStore() {
    const next = routeToNavigation(route.path, route.query);
    if (!next) return;
    navigation.currentViewMode = next.viewMode;
    navigation.filterCondition = next.filterCondition;
    if (next.viewMode !== 'folder') return;
    const folder = next.folder || navigation.currentFolderFilter || library.libraryHierarchy[0]?.path || '';
    if (!folder) return;
    navigation.currentFolderFilter = folder;
    const root = findContainingRoot(library.libraryHierarchy, folder);
    if (root) navigation.activeRootPath = root.path;
  }

  function storeToRoute() {
    if (route.path !== '/') return;
    const query = navigationToQuery(route.query, navigation);
    if (!sameViewTriple(route.query, query)) void router.replace({ path: '/', query: query as Record<string, string> });
  }

  watch(
    () => [route.path, queryText(route.query.view), queryText(route.query.filter), queryText(route.query.folder)],
    routeToStore,
    { immediate: true },
  );
  watch(
    () => [route.path, navigation.currentViewMode, navigation.filterCondition, navigation.currentFolderFilter],
    storeToRoute,
    { immediate: true },
  );
}
