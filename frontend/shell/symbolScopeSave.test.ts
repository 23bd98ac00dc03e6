import { describe, expect, it, vi } from 'vitest';
import { applyEdit } from '../document/editPipeline';
import { createEditorStore } from '../document/editorStore';
import { setActiveLayer, setSelection } from '../document/editorView';
import type { Project, Shape } from '../document/records';
import { createShellState } from './shellState';
import { closeSymbolScope, installSymbolScopes, symbolScopeOf } from './symbolScope';
import { editSelectedInstanceInPlace } from './symbolSessions';

/** Runs once while the next scene is turned back into a definition, as an edit landing mid-save would. */
let duringSave: (() => void) | null = null;
vi.mock('../symbols/symbolScene', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../symbols/symbolScene')>();
  return {
    ...actual,
    definitionFromSymbolScene: (...args: Parameters<typeof actual.definitionFromSymbolScene>) => {
      const run = duringSave;
      duringSave = null;
      run?.();
      return actual.definitionFromSymbolScene(...args);
    },
  };
});

const rect = (id: string, x = 0): Shape => ({ id, kind: 'rectangle', x, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#ff0000', stroke: '#000000', points: [] });
const instance = (id: string, symbolId: string, x = 0): Shape => ({ ...rect(id, x), kind: 'symbol', symbolId, width: 40, height: 40, fill: '#000000' });

/** A stage with one placed "Outer", which holds an "Inner"; "Inner" holds a square. */
const stage = (): Project => ({
  schemaVersion: 60,
  id: 'doc',
  name: 'Stage',
  width: 320,
  height: 240,
  fps: 24,
  background: '#ffffff',
  duration: 1,
  layers: [{ id: 'art', name: 'art', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [instance('placed', 'outer', 100)] }] }],
  assets: [],
  symbols: [
    { id: 'inner', name: 'Inner', width: 10, height: 10, shapes: [rect('i1')] },
    { id: 'outer', name: 'Outer', width: 40, height: 40, shapes: [instance('nested', 'inner', 5), rect('o1')] },
  ],
});

describe('saving an in-place scope whose scene moves on while the save is prepared', () => {
  it.each([
    ['the top scope', ['placed'], 'The symbol draft changed before saving.'],
    ['a nested scope', ['placed', 'nested'], 'The nested symbol draft changed before saving.'],
  ])('%s refuses and stays open with its edits', (_name, path, message) => {
    const original = stage();
    const shell = createShellState(createEditorStore(original));
    installSymbolScopes(shell);
    const store = () => shell.current.value;
    for (const id of path) {
      setSelection(store(), [id]);
      editSelectedInstanceInPlace(shell);
      setActiveLayer(store(), '@base');
    }
    const open = symbolScopeOf(shell).peek();
    const square = (id: string) => applyEdit(store(), 'Add square', (draft) => void draft.layers[0].keys[0].shapes.push(rect(id, 3)));
    square('first');
    duringSave = () => square('late');

    expect(closeSymbolScope(shell, true)).toBe(message);
    expect(store().state.status.peek()).toBe(message);
    expect(symbolScopeOf(shell).peek()).toBe(open);
    expect(store().state.document.peek().layers[0].keys[0].shapes.map((shape) => shape.id)).toContain('late');
    // The parked document behind the chain is untouched.
    const root = open!.suspendedParent ? open!.suspendedParent.scope.source.document : open!.source.document;
    expect(root.symbols).toEqual(original.symbols);
  });
});
