// The user's working preferences and the code editor's preferences. Both
// are normalised on every read and write: a stored value that is missing,
// of the wrong kind or out of range falls back to its default (never a clamp).

import type { CodeEditorSettings } from '../scripting/codeEditorSettings';

export interface EditorPreferences {
  pinchZoom: boolean;
  singleTouch: 'pan' | 'tool' | 'ignore';
  wheelZoom: boolean;
  minCanvasZoom: number;
  maxCanvasZoom: number;
  rulersVisible: boolean;
  guidesVisible: boolean;
  snapObjects: boolean;
  snapGrid: boolean;
  snapGuides: boolean;
  pressureSize: boolean;
  pressureOpacity: 'off' | 'initial' | 'continuous';
  contactOpacityMinimum: number;
  contactOpacityResponse: number;
  minimumSize: number;
  brushResponse: number;
  tiltNib: boolean;
  twistNib: boolean;
  brushScreenSize: boolean;
  brushSize: number;
  stabilization: number;
  brushSmoothing: number;
  brushOptimize: boolean;
  pencilSmoothing: number;
  pencilOptimize: boolean;
  removeCoveredStrokes: boolean;
  selectionLayers: 'active' | 'visible';
  selectionGesture: 'box' | 'lasso' | 'polygon';
  paintCoversLines: true;
}

type Field =
  | { kind: 'boolean'; fallback: boolean }
  | { kind: 'number'; fallback: number; min: number; max: number }
  | { kind: 'choice'; fallback: string; values: readonly string[] };

const bool = (fallback: boolean): Field => ({ kind: 'boolean', fallback });
const num = (fallback: number, min: number, max: number): Field => ({ kind: 'number', fallback, min, max });
const choice = (fallback: string, values: readonly string[]): Field => ({ kind: 'choice', fallback, values });

/** Every field but `paintCoversLines`, with its default and range. */
export const editorPreferenceFields = {
  pinchZoom: bool(true),
  singleTouch: choice('pan', ['pan', 'tool', 'ignore']),
  wheelZoom: bool(true),
  minCanvasZoom: num(0.05, 0.001, 100),
  maxCanvasZoom: num(20, 0.001, 100),
  rulersVisible: bool(true),
  guidesVisible: bool(true),
  snapObjects: bool(false),
  snapGrid: bool(false),
  snapGuides: bool(true),
  pressureSize: bool(true),
  pressureOpacity: choice('off', ['off', 'initial', 'continuous']),
  contactOpacityMinimum: num(10, 0, 100),
  contactOpacityResponse: num(1, 0.25, 4),
  minimumSize: num(0.1, 0.05, 0.5),
  brushResponse: num(1, 0.25, 4),
  tiltNib: bool(false),
  twistNib: bool(false),
  brushScreenSize: bool(false),
  brushSize: num(24, 1, 200),
  stabilization: num(0, 0, 100),
  brushSmoothing: num(50, 0, 200),
  brushOptimize: bool(true),
  pencilSmoothing: num(50, 0, 200),
  pencilOptimize: bool(true),
  removeCoveredStrokes: bool(true),
  selectionLayers: choice('active', ['active', 'visible']),
  selectionGesture: choice('box', ['box', 'lasso', 'polygon']),
} as const satisfies Record<Exclude<keyof EditorPreferences, 'paintCoversLines'>, Field>;

export type NumericPreference =
  | 'minCanvasZoom' | 'maxCanvasZoom' | 'contactOpacityMinimum' | 'contactOpacityResponse' | 'minimumSize'
  | 'brushResponse' | 'brushSize' | 'stabilization' | 'brushSmoothing' | 'pencilSmoothing';

/** The range of a numeric field. */
export function preferenceRange(field: NumericPreference): { min: number; max: number } {
  const definition = editorPreferenceFields[field] as Extract<Field, { kind: 'number' }>;
  return { min: definition.min, max: definition.max };
}

export const editorPreferencesKey = 'tavrin-editor-preferences-v1';
export const codeEditorPreferencesKey = 'tavrin-code-editor-preferences-v1';

function fieldValue(field: Field, value: unknown): unknown {
  switch (field.kind) {
    case 'boolean':
      return typeof value === 'boolean' ? value : field.fallback;
    case 'number':
      return typeof value === 'number' && Number.isFinite(value) && value >= field.min && value <= field.max ? value : field.fallback;
    case 'choice':
      return typeof value === 'string' && field.values.includes(value) ? value : field.fallback;
  }
}

function asRecord(value: unknown): Record<string, unknown> {
  return typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
}

/** A complete record from any value. Never fails. */
export function normalizeEditorPreferences(value: unknown): EditorPreferences {
  const stored = asRecord(value);
  const result: Record<string, unknown> = {};
  for (const [name, field] of Object.entries(editorPreferenceFields) as [string, Field][]) {
    result[name] = fieldValue(field, Object.hasOwn(stored, name) ? stored[name] : undefined);
  }
  if ((result.minCanvasZoom as number) > (result.maxCanvasZoom as number)) {
    result.minCanvasZoom = editorPreferenceFields.minCanvasZoom.fallback;
    result.maxCanvasZoom = editorPreferenceFields.maxCanvasZoom.fallback;
  }
  result.paintCoversLines = true;
  return result as unknown as EditorPreferences;
}

export const defaultEditorPreferences: Readonly<EditorPreferences> = Object.freeze(normalizeEditorPreferences({}));

/** The stored record, normalised; any failure gives the defaults. */
export function loadEditorPreferences(storage: Pick<Storage, 'getItem'> | undefined = globalThis.localStorage): EditorPreferences {
  try {
    const stored: unknown = JSON.parse(storage?.getItem(editorPreferencesKey) ?? 'null');
    if (typeof stored === 'object' && stored !== null && !Array.isArray(stored)) {
      // Records written before `removeCoveredStrokes` existed take its default.
      if ((stored as Record<string, unknown>).paintCoversLines !== true) delete (stored as Record<string, unknown>).removeCoveredStrokes;
    }
    return normalizeEditorPreferences(stored);
  } catch {
    return normalizeEditorPreferences({});
  }
}

/** Writes the whole record; a failed write is ignored (the change applies until the editor closes). */
export function storeEditorPreferences(preferences: EditorPreferences, storage: Pick<Storage, 'setItem'> | undefined = globalThis.localStorage): void {
  try {
    storage?.setItem(editorPreferencesKey, JSON.stringify(normalizeEditorPreferences(preferences)));
  } catch {
    // The preference still applies in this session.
  }
}

/**
 * What a numeric field of the dialog makes of an entry: a finite number is
 * clamped into the range; anything else keeps the previous value.
 */
export function clampedEntry(entry: string, previous: number, min: number, max: number): number {
  const value = entry.trim() === '' ? Number.NaN : Number(entry);
  if (!Number.isFinite(value)) return previous;
  return Math.min(max, Math.max(min, value));
}

/** A zoom factor as the dialog shows it, in percent with one decimal. */
export function zoomPercent(factor: number): number {
  return Math.round(factor * 1000) / 10;
}

/**
 * The factor stored for a percentage typed into a zoom field: clamped to
 * min … max percent, rounded to one decimal, divided by 100. Anything that
 * is not a finite number keeps the previous factor.
 */
export function zoomEntry(entry: string, previousFactor: number, minPercent: number, maxPercent: number): number {
  const percent = clampedEntry(entry, Number.NaN, minPercent, maxPercent);
  if (Number.isNaN(percent)) return previousFactor;
  return Math.round(percent * 10) / 10 / 100;
}

// Code editor -------------------------------------------------------------

export type CodeEditorPreferences = CodeEditorSettings;

const integerIn = (value: unknown, min: number, max: number, fallback: number): number =>
  typeof value === 'number' && Number.isInteger(value) && value >= min && value <= max ? value : fallback;

export function normalizeCodeEditorPreferences(value: unknown): CodeEditorPreferences {
  const stored = asRecord(value);
  return {
    indentation: stored.indentation === 'tabs' ? 'tabs' : 'spaces',
    indentSize: integerIn(stored.indentSize, 1, 16, 2),
    detectIndentation: stored.detectIndentation === true,
    fontSize: integerIn(stored.fontSize, 10, 32, 13),
    wordWrap: stored.wordWrap === true,
    lineNumbers: stored.lineNumbers !== false,
  };
}

function parseCodeEditorPreferences(text: string | null | undefined): CodeEditorPreferences {
  try {
    return normalizeCodeEditorPreferences(JSON.parse(text ?? 'null'));
  } catch {
    return normalizeCodeEditorPreferences(null);
  }
}

function readStoredCodeEditorPreferences(): CodeEditorPreferences {
  try {
    return parseCodeEditorPreferences(globalThis.localStorage?.getItem(codeEditorPreferencesKey));
  } catch {
    return normalizeCodeEditorPreferences(null);
  }
}

type CodeEditorListener = (preferences: CodeEditorPreferences) => void;
let codeEditorPreferences: CodeEditorPreferences | null = null;
const codeEditorListeners = new Set<CodeEditorListener>();
let followingOtherWindows = false;

function currentCodeEditorPreferences(): CodeEditorPreferences {
  codeEditorPreferences ??= readStoredCodeEditorPreferences();
  return codeEditorPreferences;
}

function publishCodeEditorPreferences(next: CodeEditorPreferences): void {
  codeEditorPreferences = next;
  for (const listener of [...codeEditorListeners]) listener(next);
}

function followOtherWindows(): void {
  if (followingOtherWindows || typeof window === 'undefined') return;
  followingOtherWindows = true;
  window.addEventListener('storage', (event) => {
    if (event.key !== codeEditorPreferencesKey && event.key !== null) return;
    publishCodeEditorPreferences(parseCodeEditorPreferences(event.key === null ? null : event.newValue));
  });
}

/** Merges a partial record into the current one, stores it and tells every subscriber. */
export function updateCodeEditorPreferences(change: Partial<CodeEditorPreferences>): void {
  const next = normalizeCodeEditorPreferences({ ...currentCodeEditorPreferences(), ...change });
  try {
    globalThis.localStorage?.setItem(codeEditorPreferencesKey, JSON.stringify(next));
  } catch {
    // Applies in this window even when it cannot be stored.
  }
  publishCodeEditorPreferences(next);
}

/** Calls listener now and after every change (in this or another window); returns the remover. */
export function subscribeCodeEditorPreferences(listener: CodeEditorListener): () => void {
  followOtherWindows();
  codeEditorListeners.add(listener);
  listener(currentCodeEditorPreferences());
  return () => codeEditorListeners.delete(listener);
}
