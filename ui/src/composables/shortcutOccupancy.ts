// The actions whose global binding another program holds, from the last registration of
// global shortcuts (the registration writes it; the shortcut settings read it).
import { computed, ref } from 'vue';
import type { ShortcutActionId } from '../logic/shortcutSettings';

export const occupiedGlobalShortcutActionIds = ref<ShortcutActionId[]>([]);
export const occupiedActionIdSet = computed(() => new Set(occupiedGlobalShortcutActionIds.value));
