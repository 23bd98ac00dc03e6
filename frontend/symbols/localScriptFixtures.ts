// Test documents for the symbol-local script tools: a three-frame symbol with
// a script on its first frame inside a small project, and the timeline draft
// with an editor state that the tests can flip, and script services that
// answer a tiny PNG and one button target under the first query point.
import { cloneJson } from '../base/plainData';
import { createProject } from '../document/project';
import type { Project, SymbolDefinition } from '../document/records';
import { INSPECTOR_CONTEXT, enclosingCheck, openIsolatedFrameSource, type LocalToolState } from './localFrameSource';
import { captureSymbolProgram, type SymbolScriptServices } from './symbolProgram';
import { writeSymbolDefinitions } from './symbolModel';
import { SymbolTimelineDraft } from './symbolTimelineDraft';

export function scriptedSymbol(): SymbolDefinition {
  return {
    id: 'dial',
    name: 'Dial',
    width: 40.5,
    height: 20,
    shapes: [{ id: 'a', kind: 'rectangle', x: 0, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 1, fill: '#ff0000', stroke: '#000000', points: [] }],
    timeline: { duration: 3, keys: [], frameScripts: [{ frame: 0, source: 'stop();' }], frameLabels: [{ frame: 2, name: 'end' }] },
  };
}

export function localToolSetup(definition = scriptedSymbol()) {
  const project: Project = createProject();
  project.symbols = [definition];
  const draft = new SymbolTimelineDraft(
    {
      symbols: () => project.symbols!,
      assets: () => project.assets,
      validate: (candidate) => writeSymbolDefinitions(cloneJson(project), [[candidate.id, candidate]]),
    },
    definition,
  );
  const flags = { playing: false, artworkEditing: false, buttonTest: false, sampledStage: false };
  const source = { project, revision: 4 };
  const readState = (): LocalToolState => ({
    draft: draft.draft.value,
    symbols: project.symbols!,
    assets: project.assets,
    frame: draft.view.value.frame,
    layer: draft.view.value.layer,
    undoList: draft.undoList.value,
    redoList: draft.redoList.value,
    historyOwner: draft,
    ...flags,
  });
  return { project, draft, flags, source, readState, readSourceProject: () => source };
}

/** Script services leaving the layers as they are, answering a two-byte PNG and, under the first point, one button target. */
export function fakeServices(overrides: Partial<SymbolScriptServices> = {}): SymbolScriptServices {
  return {
    prepareScriptPreview: async () => ({ diagnostics: [], preview: { dispose() {} } }),
    stageArtwork: async (project) => ({ layers: project.layers, hiddenButtons: [] }),
    renderScriptArtwork: async () => new Blob([new Uint8Array([137, 80])], { type: 'image/png' }),
    queryScriptArtworkTargets: async (request) => ({
      frame: request.poses.at(-1)!.frame,
      tick: request.poses.at(-1)!.tick,
      points: request.points,
      targets: request.points.map((_, index) => (index === 0 ? { token: 't1', instanceId: 'i1', symbolId: 'btn', name: 'go', lifetime: 1 } : null)),
    }),
    ...overrides,
  };
}

/** A capture over the fixture's draft, with the inspector's enclosing check. */
export function openCapture(services = fakeServices()) {
  const setup = localToolSetup();
  const validateEnclosing = enclosingCheck(setup.readState, INSPECTOR_CONTEXT);
  const owner = openIsolatedFrameSource(() => ({ ...setup.source, definition: setup.draft.draft.value, frame: setup.draft.view.value.frame, validateEnclosing }));
  return { ...setup, capture: captureSymbolProgram(owner, 0, services) };
}

