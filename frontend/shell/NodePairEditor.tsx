// "Choose node pairs visually": the first artwork item at the start and end
// of the tween drawn side by side for one contour; picking an interior anchor
// on each side adds or updates a pair of the "Interior node pairs" text. With
// "Edit node hints on stage" the same editor is drawn over the stage, each
// side at its item's authored endpoint pose, and a press there picks an anchor
// of the side chosen with "Source" or "Target".
import type { Signal } from '@preact/signals';
import { useEffect, useState } from 'preact/hooks';
import type { ContourAlignment } from '../document/motionRecords';
import type { Shape } from '../document/records';
import { alignContours } from '../motion/contourMotion';
import type { NodeHintPair } from '../geometry/nodeMatching';
import { checkNodeHints, editNodePairs, formatNodePairs, nodePairPreview, pairText, type NodePairMatching, type NodePairPreview, type PreviewSide, type StageHintView } from '../motion/motionControls';
import { WholeNumber } from './MotionControls';
import { SOURCE_COLOR, TARGET_COLOR, type HintSide, type StageNodeHints } from './stageNodeHints';

export interface NodePairEditorProps {
  start: Shape | undefined;
  end: Shape | undefined;
  alignment: () => ContourAlignment;
  matching: NodePairMatching | undefined;
  text: string;
  onText: (text: string) => void;
  /** Draws the two sides in the panel. */
  inPanel: boolean;
  /** Stage hint mode: the editor published over the stage, with the stage's view as last drawn. */
  stage?: { hints: Signal<StageNodeHints | null>; view: StageHintView | null };
}

/** The typed pairs as one list per contour (empty lists when the text is empty). */
function hintsOf(text: string, contours: number): NodeHintPair[][] {
  if (text.trim() === '') return Array.from({ length: contours }, () => []);
  return text.split(';').map((part) =>
    part.trim() === ''
      ? []
      : part.split(',').map((pair) => {
          const match = /^\s*(\d+)\s*:\s*(\d+)\s*$/.exec(pair);
          if (!match) throw new Error('Node hints use source:target interior anchor indices, separated by commas; separate contours with semicolons.');
          return [Number(match[1]), Number(match[2])] as NodeHintPair;
        }),
  );
}

function Side({ name, side, picked, color, onPick }: { name: 'Source' | 'Target'; side: PreviewSide; picked: number | undefined; color: string; onPick: (index: number) => void }) {
  return (
    <svg viewBox="0 0 200 200" width={200} height={200} role="group" aria-label={`${name} anchors`} class="node-pair-side">
      <path d={side.outline} fill="none" stroke={color} stroke-width={1.5} />
      {side.anchors
        .filter((anchor) => anchor.interior)
        .map((anchor) => (
          <g key={anchor.index} role="button" tabIndex={0} aria-label={`${name} anchor ${anchor.index}`} aria-pressed={picked === anchor.index} onClick={() => onPick(anchor.index)}>
            <circle cx={anchor.x} cy={anchor.y} r={7} fill={picked === anchor.index ? '#ffb347' : '#ffffff'} stroke="#202833" />
            <text x={anchor.x} y={anchor.y + 3} text-anchor="middle" font-size={9} fill="#202833">
              {anchor.index}
            </text>
          </g>
        ))}
    </svg>
  );
}

export function NodePairEditor({ start, end, alignment, matching, text, onText, inPanel, stage }: NodePairEditorProps) {
  const [contour, setContour] = useState(0);
  const [source, setSource] = useState<number | undefined>();
  const [target, setTarget] = useState<number | undefined>();
  const [editing, setEditing] = useState<NodeHintPair | undefined>();
  const [error, setError] = useState('');
  const [side, setSide] = useState<HintSide>('source');
  const reset = () => {
    setSource(undefined);
    setTarget(undefined);
    setEditing(undefined);
  };
  let preview: NodePairPreview | undefined;
  let onStage: NodePairPreview | undefined;
  let hints: NodeHintPair[][] = [];
  let problem = '';
  try {
    const count = start?.kind === 'polygon' ? (start.contours?.length ?? 0) : 1;
    hints = hintsOf(text, count);
    const checked = text.trim() === '' ? [] : hints;
    if (inPanel) preview = nodePairPreview(start, end, alignment(), matching, checked, contour);
    if (stage) onStage = nodePairPreview(start, end, alignment(), matching, checked, contour, stage.view ?? { width: NaN, height: NaN, scale: NaN });
  } catch (failure) {
    problem = (failure as Error).message;
  }
  const shown = stage?.hints;
  useEffect(() => {
    if (!shown) return;
    shown.value = {
      preview: onStage,
      side,
      picked: { source, target },
      pick: (chosen, index) => (chosen === 'source' ? setSource(index) : setTarget(index)),
      reset,
    };
  });
  useEffect(
    () => () => {
      if (shown) shown.value = null;
    },
    [shown],
  );
  const apply = (edit: Parameters<typeof editNodePairs>[2]) => {
    try {
      const aligned = end ? alignContours(end, alignment()) : end;
      const next = editNodePairs(hints, contour, edit, (candidate) => {
        if (start && aligned && matching) checkNodeHints(start, aligned, candidate, matching);
      });
      onText(formatNodePairs(next));
      setError('');
      reset();
    } catch (failure) {
      setError((failure as Error).message);
    }
  };
  const pair = pairText(source, target);
  return (
    <div
      class="node-pair-editor"
      onKeyDown={(event) => {
        if (event.key === 'Escape') reset();
      }}
    >
      <p class="hint">
        Stage picking shows the first artwork at its authored endpoint pose. Choose Source or Target to select anchors; shared hints change only when added. Stage hint mode takes priority over motion-path editing. Disable it to edit artwork.
      </p>
      <WholeNumber label="Node pair contour" value={contour} onCommit={(value) => (setContour(value), reset())} />
      {preview && (
        <div class="node-pair-sides">
          <Side name="Source" side={preview.source} picked={source} color={SOURCE_COLOR} onPick={setSource} />
          <Side name="Target" side={preview.target} picked={target} color={TARGET_COLOR} onPick={setTarget} />
        </div>
      )}
      {stage && (
        <div class="button-row">
          <button type="button" aria-pressed={side === 'source'} onClick={() => setSide('source')}>
            Source
          </button>
          <button type="button" aria-pressed={side === 'target'} onClick={() => setSide('target')}>
            Target
          </button>
        </div>
      )}
      <div class="button-row">
        <button type="button" disabled={source === undefined || target === undefined} onClick={() => apply(editing ? { update: editing, to: [source!, target!] } : { add: [source!, target!] })}>
          {`${editing ? 'Update' : 'Add'} ${pair}`}
        </button>
        <button type="button" onClick={reset}>
          {editing ? 'Cancel pair edit' : 'Clear selection'}
        </button>
      </div>
      {(hints[contour] ?? []).map(([a, b]) => (
        <div class="button-row" key={`${a}:${b}`}>
          <button type="button" onClick={() => (setEditing([a, b]), setSource(a), setTarget(b))}>{`Edit ${a}:${b}`}</button>
          <button type="button" onClick={() => apply({ remove: [a, b] })}>{`Remove ${a}:${b}`}</button>
        </div>
      ))}
      {(problem || error) && (
        <p class="hint" role="alert">
          {error || problem}
        </p>
      )}
    </div>
  );
}
