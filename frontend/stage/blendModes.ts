// Blend modes: the vocabulary, which ones the platform composites, and the
// software formulas for the rest. Symbol-instance effect fields.
import type { Shape } from '../document/records';

export interface BlendModeOption {
  id: string;
  label: string;
  software: boolean;
}

export const blendModeOptions: readonly BlendModeOption[] = Object.freeze([
  { id: 'multiply', label: 'Multiply', software: false },
  { id: 'color-burn', label: 'Color Burn', software: false },
  { id: 'linear-burn', label: 'Linear Burn', software: true },
  { id: 'darker-color', label: 'Darker Color', software: true },
  { id: 'lighten', label: 'Lighten', software: false },
  { id: 'screen', label: 'Screen', software: false },
  { id: 'color-dodge', label: 'Color Dodge', software: false },
  { id: 'linear-dodge', label: 'Linear Dodge (Add)', software: true },
  { id: 'lighter-color', label: 'Lighter Color', software: true },
  { id: 'overlay', label: 'Overlay', software: false },
  { id: 'soft-light', label: 'Soft Light', software: false },
  { id: 'hard-light', label: 'Hard Light', software: false },
  { id: 'vivid-light', label: 'Vivid Light', software: true },
  { id: 'linear-light', label: 'Linear Light', software: true },
  { id: 'pin-light', label: 'Pin Light', software: true },
  { id: 'hard-mix', label: 'Hard Mix', software: true },
  { id: 'difference', label: 'Difference', software: false },
  { id: 'exclusion', label: 'Exclusion', software: false },
  { id: 'subtract', label: 'Subtract', software: true },
  { id: 'divide', label: 'Divide', software: true },
  { id: 'hue', label: 'Hue', software: false },
  { id: 'saturation', label: 'Saturation', software: false },
  { id: 'color', label: 'Color', software: false },
  { id: 'luminosity', label: 'Luminosity', software: false },
].map((option) => Object.freeze(option)));

const byId = new Map(blendModeOptions.map((option) => [option.id, option]));

export function isBlendMode(value: unknown): value is string {
  return typeof value === 'string' && byId.has(value);
}

/** Rewrites source pixels (RGBA bytes) in place against the backdrop. */
export type PixelBlend = (source: Uint8ClampedArray, backdrop: Uint8ClampedArray) => void;

const colourBurn = (b: number, s: number) => (b === 255 ? 255 : s === 0 ? 0 : Math.max(0, 255 - ((255 - b) * 255) / s));
const colourDodge = (b: number, s: number) => (b === 0 ? 0 : s === 255 ? 255 : Math.min(255, (b * 255) / (255 - s)));

const channelFormulas: Record<string, (cb: number, cs: number) => number> = {
  'linear-burn': (cb, cs) => Math.max(0, cb + cs - 255),
  'linear-dodge': (cb, cs) => Math.min(255, cb + cs),
  'vivid-light': (cb, cs) => (cs < 127.5 ? colourBurn(cb, 2 * cs) : colourDodge(cb, 2 * cs - 255)),
  'linear-light': (cb, cs) => Math.min(255, Math.max(0, cb + 2 * cs - 255)),
  'pin-light': (cb, cs) => (cs < 127.5 ? Math.min(cb, 2 * cs) : Math.max(cb, 2 * cs - 255)),
  'hard-mix': (cb, cs) => (cb + cs >= 255 ? 255 : 0),
  subtract: (cb, cs) => Math.max(0, cb - cs),
  divide: (cb, cs) => (cs === 0 ? 255 : Math.min(255, (255 * cb) / cs)),
};

function channelBlend(formula: (cb: number, cs: number) => number): PixelBlend {
  return (source, backdrop) => {
    for (let i = 0; i < source.length; i += 4) {
      if (source[i + 3] === 0 || backdrop[i + 3] === 0) continue;
      const ab = backdrop[i + 3] / 255;
      for (let k = 0; k < 3; k += 1) {
        const cs = source[i + k];
        source[i + k] = Math.round(cs + ab * (formula(backdrop[i + k], cs) - cs));
      }
    }
  };
}

function wholePixelBlend(keepSource: (ss: number, sb: number) => boolean): PixelBlend {
  return (source, backdrop) => {
    for (let i = 0; i < source.length; i += 4) {
      if (source[i + 3] === 0 || backdrop[i + 3] === 0) continue;
      const ss = source[i] + source[i + 1] + source[i + 2];
      const sb = backdrop[i] + backdrop[i + 1] + backdrop[i + 2];
      if (keepSource(ss, sb)) continue;
      const ab = backdrop[i + 3] / 255;
      for (let k = 0; k < 3; k += 1) {
        const cs = source[i + k];
        source[i + k] = Math.round(cs + ab * (backdrop[i + k] - cs));
      }
    }
  };
}

const softwareBlends: Record<string, PixelBlend> = {
  ...Object.fromEntries(Object.entries(channelFormulas).map(([id, formula]) => [id, channelBlend(formula)])),
  'darker-color': wholePixelBlend((ss, sb) => ss < sb),
  'lighter-color': wholePixelBlend((ss, sb) => ss > sb),
};

/** The pixel function of a mode drawn in software, or nothing for platform modes. */
export function softwareBlend(mode: string | undefined): PixelBlend | undefined {
  return mode === undefined ? undefined : softwareBlends[mode];
}

export interface InstanceEffectField {
  id: 'opacity' | 'tint' | 'blur' | 'blend';
  field: 'opacity' | 'instanceTint' | 'instanceBlur' | 'instanceBlend';
  label: string;
  initial: () => unknown;
  buttons: boolean;
}

export const instanceEffectFields: readonly InstanceEffectField[] = Object.freeze([
  { id: 'opacity', field: 'opacity', label: 'Opacity', initial: () => 1, buttons: true },
  { id: 'tint', field: 'instanceTint', label: 'Tint', initial: () => ({ color: '#ffffff', amount: 0.25 }), buttons: false },
  { id: 'blur', field: 'instanceBlur', label: 'Blur', initial: () => 4, buttons: false },
  { id: 'blend', field: 'instanceBlend', label: 'Blend mode', initial: () => 'multiply', buttons: false },
] as InstanceEffectField[]);

/** Copies the effect fields present in `changes`; an undefined value removes the field. */
export function copyInstanceEffects(target: Shape, changes: Partial<Shape>): void {
  for (const { field } of instanceEffectFields) {
    if (!Object.prototype.hasOwnProperty.call(changes, field)) continue;
    const value = changes[field];
    if (value === undefined) delete target[field];
    else (target as unknown as Record<string, unknown>)[field] = value;
  }
}
