// The one toast list of a window: each toast leaves 3000 ms after it came.
import { reactive } from 'vue';

export type ToastType = 'info' | 'success' | 'error';

export interface ToastItem {
  id: number;
  text: string;
  type: ToastType;
}

export const TOAST_LIFE_MS = 3000;

const toasts = reactive<ToastItem[]>([]);
let nextId = 0;

export function showToast(text: string, type: ToastType = 'info'): number {
  const id = nextId++;
  toasts.push({ id, text, type });
  setTimeout(() => {
    const at = toasts.findIndex((t) => t.id === id);
    if (at >= 0) toasts.splice(at, 1);
  }, TOAST_LIFE_MS);
  return id;
}

export function useToast() {
  return { toasts, showToast };
}
