// "Preview remembered motion…": one frame of the remembered timeline sampled
// over a snapshot of the document, the artwork that can be picked there for
// the chosen tracks and range, drawn by the stage painter, and the promotion
// of a picked pose.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { EditorStore } from '../document/editorStore';
import type { Project } from '../document/records';
import { captureSampledMotion, sampledSceneProject, type PickedPoseRecord } from '../motion/sampledMotion';
import { Canvas2DStage } from '../stage/frameArtwork';
import { selectedFrames } from '../timeline/timelineState';
import { NumberField } from './SelectionPanels';
import { WholeNumber } from './MotionControls';
import { PREVIEW_CHANGED, runPickedPromotion } from '../timeline/motionPanelCommands';

interface Sample {
  frame: number;
  choices: { layerId: string; shapeId: string }[];
  /** The document drawing the sampled scene; none when sampling failed. */
  scene?: Project;
  error: string;
}

function sampleAt(snapshot: Project, revision: number, tracks: readonly string[], frame: number): Sample {
  try {
    const capture = captureSampledMotion(() => ({ project: snapshot, revision }), frame);
    try {
      return { frame, choices: capture.choices.filter((choice) => tracks.includes(choice.layerId)), scene: sampledSceneProject(snapshot, capture.scene, frame), error: '' };
    } finally {
      capture.dispose();
    }
  } catch (error) {
    return { frame, choices: [], error: (error as Error).message };
  }
}

export function RememberedPreview({ store, tracks, busy, onClose }: { store: EditorStore; tracks: readonly string[]; busy: () => boolean; onClose: () => void }) {
  const [snapshot] = useState(() => ({ project: store.state.document.value, revision: store.state.revision.value, range: selectedFrames(store) }));
  const [sample, setSample] = useState<Sample>(() => sampleAt(snapshot.project, snapshot.revision, tracks, Math.min(snapshot.range.start + 2, snapshot.range.end)));
  const [chosen, setChosen] = useState('');
  const [offset, setOffset] = useState({ x: 0, y: 0 });
  const changed = store.state.document.value !== snapshot.project;
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const target = canvas.current;
    if (!target) return;
    const stage = new Canvas2DStage(target);
    stage.onBitmapReady(() => sample.scene && stage.render(sample.scene, sample.frame));
    if (sample.scene) stage.render(sample.scene, sample.frame);
    else stage.destroy();
    return () => stage.onBitmapReady(() => undefined);
  }, [sample]);
  const pick = (): PickedPoseRecord | undefined => {
    const [layerId, shapeId] = JSON.parse(chosen || '[]') as string[];
    if (!layerId) return undefined;
    const capture = captureSampledMotion(() => ({ project: snapshot.project, revision: snapshot.revision }), sample.frame);
    try {
      return capture.resolve(layerId, shapeId);
    } finally {
      capture.dispose();
    }
  };
  const promote = (move: boolean) => {
    let picked: PickedPoseRecord | undefined;
    try {
      picked = pick();
    } catch (error) {
      setSample({ ...sample, error: (error as Error).message });
      return;
    }
    if (picked && runPickedPromotion(store, snapshot.project, picked, move ? offset : undefined, busy())) onClose();
  };
  return (
    <fieldset class="motion-control" aria-label="Remembered motion preview">
      <legend>Remembered motion preview</legend>
      <WholeNumber
        label="Preview frame"
        min={1}
        value={sample.frame + 1}
        onCommit={(frame) => {
          setChosen('');
          setSample(sampleAt(snapshot.project, snapshot.revision, tracks, frame - 1));
        }}
      />
      <canvas
        ref={canvas}
        class="remembered-preview-canvas"
        aria-label="Sampled remembered motion"
        width={snapshot.project.width}
        height={snapshot.project.height}
        style={{ width: '100%', height: 'auto', display: 'block' }}
      />
      <label class="field">
        <span>Picked artwork</span>
        <select aria-label="Picked artwork" value={chosen} onChange={(event) => setChosen(event.currentTarget.value)}>
          <option value="">Choose sampled artwork</option>
          {sample.choices.map((choice) => (
            <option key={`${choice.layerId}/${choice.shapeId}`} value={JSON.stringify([choice.layerId, choice.shapeId])}>
              {`${choice.shapeId} (${store.state.document.value.layers.find((layer) => layer.id === choice.layerId)?.name ?? choice.layerId})`}
            </option>
          ))}
        </select>
      </label>
      <div class="button-row">
        <button type="button" disabled={changed || chosen === ''} onClick={() => promote(false)}>
          Promote picked preview pose
        </button>
      </div>
      <NumberField label="Picked offset X" value={offset.x} onCommit={(x) => setOffset({ ...offset, x })} />
      <NumberField label="Picked offset Y" value={offset.y} onCommit={(y) => setOffset({ ...offset, y })} />
      <div class="button-row">
        <button type="button" disabled={changed || chosen === ''} onClick={() => promote(true)}>
          Promote and move picked preview artwork
        </button>
        <button type="button" onClick={onClose}>
          Close preview
        </button>
      </div>
      {(changed || sample.error) && (
        <p class="hint" role="alert">
          {changed ? PREVIEW_CHANGED : sample.error}
        </p>
      )}
    </fieldset>
  );
}
