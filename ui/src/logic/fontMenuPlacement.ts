// Where the desktop-lyrics tab's font menu opens, fixed to the window, beside its trigger.
export interface TriggerRect {
  top: number;
  bottom: number;
  right: number;
  width: number;
}

export interface FontMenuPlacement {
  left: number;
  width: number;
  maxHeight: number;
  upwards: boolean;
  // Upwards: the menu's bottom edge from the window's top; downwards: its top edge.
  top?: number;
  bottom?: number;
}

export function placeFontMenu(trigger: TriggerRect, windowWidth: number, windowHeight: number): FontMenuPlacement {
  const width = Math.min(Math.max(trigger.width, 320), windowWidth - 32);
  const left = Math.min(Math.max(trigger.right - width, 16), windowWidth - 16 - width);
  const below = windowHeight - trigger.bottom - 16;
  const above = trigger.top - 16;
  const upwards = below < 220 && above > below;
  const space = upwards ? above : below;
  const maxHeight = Math.max(180, Math.min(360, space - 10));
  if (upwards) return { left, width, maxHeight, upwards, bottom: windowHeight - (trigger.top - 10) };
  return { left, width, maxHeight, upwards, top: trigger.bottom + 10 };
}
