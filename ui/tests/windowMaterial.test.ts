import { describe, expect, it } from 'vitest';
import {
  defaultCapabilities,
  isDarkTheme,
  materialSteps,
  mergeCapabilities,
  resolveMaterial,
  themeModePatch,
  windowMaterialPatch,
  workingAreaBlur,
  workingAreaTint,
  type MaterialCapabilities,
} from '../src/logic/windowMaterial';

const caps = (c: Partial<MaterialCapabilities>) => ({ ...defaultCapabilities(), ...c });
const w11 = caps({ isWindows: true, windowsBuildNumber: 22631, supportsMica: true, supportsAcrylic: true, supportsBlur: true, systemTransparencyEnabled: true });

describe('material resolution', () => {
  it.each([
    ['Linux: every material is none', caps({}), ['none', 'none', 'none', 'none']],
    ['Windows 11 with support', w11, ['mica', 'acrylic', 'blur', 'none']],
    ['transparency switched off', { ...w11, systemTransparencyEnabled: false }, ['none', 'none', 'none', 'none']],
    ['build 21999: no mica or acrylic, blur still', { ...w11, windowsBuildNumber: 21999 }, ['none', 'none', 'blur', 'none']],
    ['an unknown build: blur only', { ...w11, windowsBuildNumber: null }, ['none', 'none', 'blur', 'none']],
    ['transparency unknown counts as on', { ...w11, systemTransparencyEnabled: null }, ['mica', 'acrylic', 'blur', 'none']],
  ])('%s', (_, c, expected) => {
    expect(['mica', 'acrylic', 'blur', 'something'].map((m) => resolveMaterial(m, c))).toEqual(expected);
  });

  it('the reply is merged over the defaults', () => {
    expect(mergeCapabilities({ isWindows: false, windowsBuildNumber: null })).toEqual(defaultCapabilities());
    expect(mergeCapabilities('nonsense')).toEqual(defaultCapabilities());
  });

  it.each([
    ['none, light', 'none', false, 50, [{ kind: 'clearEffects' }, { kind: 'background', color: [250, 250, 250, 255] }, { kind: 'shadow', on: true }]],
    ['none, dark', 'none', true, 50, [{ kind: 'clearEffects' }, { kind: 'background', color: [18, 18, 18, 255] }, { kind: 'shadow', on: true }]],
    ['mica, dark', 'mica', true, 50, [{ kind: 'background', color: [0, 0, 0, 0] }, { kind: 'effects', effects: ['micaDark'] }, { kind: 'shadow', on: true }]],
    ['blur, dark, tint 150 clamps to 100', 'blur', true, 150, [
      { kind: 'background', color: [0, 0, 0, 0] },
      { kind: 'darkMode', dark: true },
      { kind: 'effects', effects: ['blur'], color: [18, 18, 18, 170] },
      { kind: 'shadow', on: false },
    ]],
    ['blur, light, tint 49.6', 'blur', false, 49.6, [
      { kind: 'background', color: [0, 0, 0, 0] },
      { kind: 'darkMode', dark: false },
      { kind: 'effects', effects: ['blur'], color: [248, 248, 248, 90] },
      { kind: 'shadow', on: false },
    ]],
  ])('steps of %s', (_, m, dark, tint, steps) => {
    expect(materialSteps(m as never, dark as boolean, tint as number)).toEqual(steps);
  });
});

describe('theme', () => {
  it.each([
    [{ mode: 'dark' }, true],
    [{ mode: 'light' }, false],
    [{ mode: 'custom', customBackground: { foregroundStyle: 'light' } }, true],
    [{ mode: 'custom', customBackground: { foregroundStyle: 'dark' } }, false],
  ])('%j counts as dark: %s', (theme, dark) => {
    expect(isDarkTheme(theme as never)).toBe(dark);
  });

  it('custom switches the dynamic background and the material off; a material switches the background off', () => {
    expect(themeModePatch('custom')).toEqual({ mode: 'custom', dynamicBgType: 'none', windowMaterial: 'none' });
    expect(themeModePatch('dark')).toEqual({ mode: 'dark' });
    expect(windowMaterialPatch('mica')).toEqual({ windowMaterial: 'mica', dynamicBgType: 'none' });
    expect(windowMaterialPatch('none')).toEqual({ windowMaterial: 'none' });
  });
});

describe('the working area', () => {
  const base = { mode: 'light', dynamicBgType: 'none', material: 'none', dark: false, playerPageOpen: false, customBlur: 0 } as const;
  it.each([
    ['the player page open: none', { dynamicBgType: 'flow', playerPageOpen: true }, 0],
    ['mica with flow: none', { material: 'mica', dynamicBgType: 'flow' }, 0],
    ['mica with blur: 6', { material: 'mica', dynamicBgType: 'blur' }, 6],
    ['mica, custom, blur 12: 8', { material: 'mica', mode: 'custom', customBlur: 12 }, 8],
    ['mica, custom, blur 0: none', { material: 'mica', mode: 'custom', customBlur: 0 }, 0],
    ['flow without material: 40', { dynamicBgType: 'flow' }, 40],
    ['blur with acrylic: 20', { dynamicBgType: 'blur', material: 'acrylic' }, 20],
    ['custom with acrylic, blur 30: 16', { mode: 'custom', material: 'acrylic', customBlur: 30 }, 16],
    ['custom, blur 30: 30', { mode: 'custom', customBlur: 30 }, 30],
    ['plain: none', {}, 0],
    ['mica, plain: none', { material: 'mica' }, 0],
  ])('blur: %s', (_, patch, px) => {
    expect(workingAreaBlur({ ...base, ...(patch as object) } as never)).toBe(px);
  });

  it.each([
    ['light', { mode: 'light', material: 'none', dark: false }, 'rgba(255, 255, 255, 0.3)'],
    ['dark', { mode: 'dark', material: 'none', dark: true }, 'rgba(0, 0, 0, 0.6)'],
    ['custom', { mode: 'custom', material: 'none', dark: true }, 'transparent'],
    ['a material', { mode: 'dark', material: 'mica', dark: true }, 'transparent'],
  ])('tint: %s', (_, a, tint) => {
    expect(workingAreaTint(a as never)).toBe(tint);
  });
});
