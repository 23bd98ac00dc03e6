// A small symbol for the sampled stage's target editors: its base layer moves
// a Bezier path "b" and an even-odd compound polygon "p" 80 units right over
// frames 0–8 as one remembered span with node and pivot motion, so frame 4 samples both
// 40 units along. "b" has node 0 (outgoing handle only) and node 1 (both
// handles); "p" has an outer square and an inner triangle whose first node
// has an outgoing handle. A plain host stands in for the stage panel.
import { rectangle } from '../document/fixtures/fixtures';
import type { Shape, SymbolDefinition } from '../document/records';
import { editSymbolRememberedMotion } from '../motion/symbolRememberedMotion';
import { captureSampledSymbol, type SampledSymbolCapture } from './sampledSymbol';
import type { SampledOwner } from './sampledSymbolStage';
import type { StageProposal, TargetEditorHost } from './sampledSymbolTargets';

const shapesAt = (dx: number): Shape[] => [
  rectangle('b', {
    kind: 'bezier',
    x: dx,
    pivot: { x: 5, y: 5 },
    nodes: [
      { x: 0, y: 0, out: { x: 5, y: 0 } },
      { x: 10, y: 10, in: { x: 5, y: 10 }, out: { x: 15, y: 10 } },
    ],
  }),
  rectangle('p', {
    kind: 'polygon',
    fillRule: 'evenodd',
    x: dx,
    y: 20,
    pivot: { x: 10, y: 10 },
    contours: [
      [{ x: 0, y: 0 }, { x: 20, y: 0 }, { x: 20, y: 20 }, { x: 0, y: 20 }],
      [{ x: 5, y: 5, out: { x: 8, y: 5 } }, { x: 15, y: 5 }, { x: 10, y: 15 }],
    ],
  }),
];

export function pathSymbol(): SymbolDefinition {
  const source: SymbolDefinition = { id: 'paths', name: 'Paths', width: 100, height: 50, shapes: shapesAt(0), timeline: { duration: 12, keys: [{ frame: 8, shapes: shapesAt(80) }] } };
  return editSymbolRememberedMotion(source, ['@base'], 0, 8, 'create', { options: { affine: true, nodes: true, pivots: true } });
}

export interface FakeStage extends TargetEditorHost {
  state: { pick: string; groups: boolean; multiple: boolean; mode: number; proposal: StageProposal | null; status: string; alert: string; canvasOptionsCleared: number };
  /** Definitions the stage admitted, with their owners. */
  admitted: { owner: SampledOwner; definition: SymbolDefinition }[];
  sample: SampledSymbolCapture;
  definition: SymbolDefinition;
}

/** The stage at frame 4 of `pathSymbol`, with `pick` picked. */
export function fakeStage(pick: [string, string] | null = ['@base', 'b'], definition = pathSymbol()): FakeStage {
  const source = { definition, symbols: [definition], revision: 0, frame: 4 };
  const sample = captureSampledSymbol(() => source);
  const state = { pick: pick ? JSON.stringify(pick) : '', groups: false, multiple: false, mode: 0, proposal: null as StageProposal | null, status: '', alert: '', canvasOptionsCleared: 0 };
  const admitted: FakeStage['admitted'] = [];
  return {
    state,
    admitted,
    sample,
    definition,
    capture: () => sample,
    pick: () => state.pick,
    groups: () => state.groups,
    multiple: () => state.multiple,
    mode: () => state.mode,
    proposal: () => state.proposal,
    setProposal: (proposal) => (state.proposal = proposal),
    status: () => state.status,
    setStatus: (text) => (state.status = text),
    alert: () => state.alert,
    setAlert: (text) => (state.alert = text),
    validateCandidate: () => {},
    promote(owner, prepare) {
      admitted.push({ owner, definition: prepare() });
    },
    clearCanvasOptions: () => (state.canvasOptionsCleared += 1),
  };
}
