// Where a context menu opens: at the pointer, upwards or leftwards when it would leave the
// window, never nearer than 8 px to the top or left edge.
export const MENU_EDGE = 8;

export function placeMenu(
  x: number,
  y: number,
  width: number,
  height: number,
  windowWidth: number,
  windowHeight: number,
): { x: number; y: number } {
  let left = x;
  let top = y;
  if (top + height > windowHeight) top = y - height;
  if (left + width > windowWidth) left = x - width;
  return { x: Math.max(MENU_EDGE, left), y: Math.max(MENU_EDGE, top) };
}
