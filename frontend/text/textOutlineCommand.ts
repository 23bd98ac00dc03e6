// "Convert text to outlines": the one selected text shape of the current key
// becomes its glyph outline in one undo step, or the error line says why not
// and the document stays as it was.
import { applyEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { clearNotice, showNotice } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import type { Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { firstFamily, outlineTextShape } from './textOutlines';

/** What the command asks of the editor around the document. */
export interface TextCommandEnvironment {
  store: () => EditorStore;
  /** No operation, gesture, preview, Test Movie or live sampled view holds the editor. */
  idle: () => boolean;
  /** Text is being edited on the canvas. */
  textEditing: () => boolean;
}

interface Situation {
  document: Project;
  layerId: string;
  frame: number;
  revision: number;
  selection: readonly string[];
  groupScope: readonly string[];
  shape: Shape;
}

/** The selected text shape the command works on, or null when the command does nothing. */
function situation(environment: TextCommandEnvironment): Situation | null {
  const state = environment.store().state;
  if (environment.textEditing() || !environment.idle() || state.liveMotionView.value) return null;
  const document = state.document.value;
  const layer = document.layers.find((candidate) => candidate.id === state.activeLayerId.value);
  const selection = state.selection.value;
  if (!layer || !layer.visible || layer.locked || layer.keys.length === 0 || selection.length !== 1) return null;
  const shape = keyAtFrame(layer, state.frame.value).shapes.find((candidate) => candidate.id === selection[0]);
  if (!shape || shape.kind !== 'text') return null;
  const scope = state.groupScope.value;
  if (scope.some((group, index) => shape.groups?.[index] !== group)) return null;
  return { document, layerId: layer.id, frame: state.frame.value, revision: state.revision.value, selection, groupScope: scope, shape };
}

/** True when the command can run on the current selection. */
export function textOutlineAvailable(environment: TextCommandEnvironment): boolean {
  return situation(environment) !== null;
}

function measuringContext(): CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D {
  const context =
    typeof OffscreenCanvas !== 'undefined' ? new OffscreenCanvas(1, 1).getContext('2d') : globalThis.document?.createElement('canvas').getContext('2d');
  if (!context) throw new Error('Text measuring needs a 2D canvas.');
  return context;
}

const same = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((value, index) => value === b[index]);

/** Converts the selected text; true when the outline was installed, false when nothing was done or a message was shown. */
export function convertTextToOutlines(environment: TextCommandEnvironment, context = measuringContext): boolean {
  const before = situation(environment);
  if (!before) return false;
  const store = environment.store();
  clearNotice(store);
  try {
    const layer = before.document.layers.find((candidate) => candidate.id === before.layerId)!;
    if ((layer.motionSpans?.length ?? 0) > 0 || (layer.liveMotionSpans?.length ?? 0) > 0) {
      throw new Error('Move the text to a layer without a tween before outlining it.');
    }
    const copy = structuredClone(before.document) as Project;
    const key = keyAtFrame(copy.layers.find((candidate) => candidate.id === before.layerId)!, before.frame);
    const index = key.shapes.findIndex((candidate) => candidate.id === before.shape.id);
    const family = firstFamily(before.shape.text!.font).toLowerCase();
    const font = copy.assets.find((asset) => asset.font !== undefined && asset.font.family.toLowerCase() === family)?.font;
    if (!font) throw new Error('Choose an embedded project font before outlining text.');
    key.shapes[index] = outlineTextShape(context(), key.shapes[index], font);
    const checked = validateProject(copy);
    const after = situation(environment);
    if (
      !after ||
      environment.store() !== store ||
      after.document !== before.document ||
      after.layerId !== before.layerId ||
      after.frame !== before.frame ||
      after.revision !== before.revision ||
      after.shape !== before.shape ||
      !same(after.selection, before.selection) ||
      !same(after.groupScope, before.groupScope)
    ) {
      throw new Error('The original text selection changed before outlining.');
    }
    applyEdit(store, 'Convert text to outlines', () => checked);
    return true;
  } catch (failure) {
    showNotice(store, failure instanceof Error ? failure.message : String(failure));
    return false;
  }
}
