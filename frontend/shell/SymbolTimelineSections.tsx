// The control sections of the symbol timeline dialog: button state frames,
// multi-frame artwork, onion skins, the layer list, the frame row, key
// copies, and frame ranges on one or several tracks. Each section reads the
// draft editor's state and calls its commands; the dialog owns playback,
// gestures and the preview.
import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import type { Layer, Point, SymbolDefinition } from '../document/records';
import { BASE_LAYER_ID } from '../document/symbols';
import type { MultiFrameSelection } from '../selection/multiFrameEditing';
import { editSymbolRangeArtwork } from '../symbols/symbolRangeArtwork';
import type { SymbolRangeOperation } from '../symbols/symbolFrameRanges';
import type { SymbolTimelineDraft, SymbolTimelineView } from '../symbols/symbolTimelineDraft';
import type { SymbolOnionSettings } from '../symbols/symbolTimelinePreview';

/** The range operations on checked symbol tracks, in the order their buttons show. */
const RANGE_OPERATIONS: readonly (readonly [SymbolRangeOperation, string])[] = [
  ['clear', 'Clear range on selected symbol tracks'],
  ['duplicate', 'Duplicate range on selected symbol tracks'],
  ['reverse', 'Reverse range on selected symbol tracks'],
  ['remove', 'Remove range on selected symbol tracks'],
  ['keys', 'Key every frame on checked symbol tracks'],
];

/** A number field that commits on change; empty or non-numeric input is ignored. */
export function NumberInput(props: { label: string; value: number; min?: number; max?: number; step?: number; disabled?: boolean; onCommit: (value: number) => void }) {
  return (
    <label class="field">
      <span>{props.label}</span>
      <input
        type="number"
        value={props.value}
        min={props.min}
        max={props.max}
        step={props.step ?? 1}
        disabled={props.disabled}
        onChange={(event) => {
          const text = (event.currentTarget as HTMLInputElement).value;
          const value = Number(text);
          if (text.trim() !== '' && Number.isFinite(value)) props.onCommit(value);
        }}
      />
    </label>
  );
}

export function Check(props: { label: string; checked: boolean; disabled?: boolean; onChange: (checked: boolean) => void }) {
  return (
    <label class="check">
      <input type="checkbox" checked={props.checked} disabled={props.disabled} onChange={(event) => props.onChange((event.currentTarget as HTMLInputElement).checked)} />
      <span>{props.label}</span>
    </label>
  );
}

function layerOptions(rows: readonly { id: string; name: string }[]) {
  return rows.map((layer) => (
    <option key={layer.id} value={layer.id}>
      {layer.name}
    </option>
  ));
}

export type CanvasAction = 'move' | 'pick' | 'marquee' | 'lasso';

export interface MultiFrameSettings {
  enabled: boolean;
  action: CanvasAction;
  selection: MultiFrameSelection;
  dx: number;
  dy: number;
  degrees: number;
  percent: number;
  pivot: Point;
  handles: boolean;
}

/** The button state mapping and its frames, and the button test's opening. */
export function SymbolButtonStates({ editor, draft, duration, block, canTest, onTest }: { editor: SymbolTimelineDraft; draft: SymbolDefinition; duration: number; block: boolean; canTest: boolean; onTest: () => void }) {
  const states = draft.buttonStates;
  return (
    <fieldset class="symbol-timeline-section">
      <legend>Button states</legend>
      <div class="symbol-tools-row">
        <button type="button" disabled={!canTest || block} onClick={onTest}>
          Test button states
        </button>
        <span class="note">Tries the Up, Over and Down frames with the pointer and keyboard; the Hit frame decides where the button reacts.</span>
      </div>
      <Check label="Save button state mapping" checked={states !== undefined} onChange={(on) => editor.setButtonStateMapping(on)} />
      {states && (
        <fieldset class="symbol-tools-row" aria-label="Button state frames">
          <legend>Button state frames</legend>
          {(['up', 'over', 'down', 'hit'] as const).map((state) => (
            <NumberInput
              key={state}
              label={state[0].toUpperCase() + state.slice(1)}
              value={states[state] + 1}
              min={1}
              max={duration}
              onCommit={(value) => editor.setButtonStateFrame(state, value)}
            />
          ))}
        </fieldset>
      )}
    </fieldset>
  );
}

/** Editing artwork across the selected frame range: the canvas action, offsets, transforms, selection and pivot. */
export function SymbolMultiFrameSection(props: {
  editor: SymbolTimelineDraft;
  draft: SymbolDefinition;
  multi: MultiFrameSettings;
  setMulti: (next: MultiFrameSettings | ((now: MultiFrameSettings) => MultiFrameSettings)) => void;
  block: boolean;
  multiUsable: boolean;
  endGesture: () => void;
  centrePivot: () => void;
}) {
  const { editor, draft, multi, setMulti, block, multiUsable, endGesture, centrePivot } = props;
  return (
    <fieldset class="symbol-timeline-section">
      <legend>Multi-frame symbol artwork</legend>
      <Check
        label="Edit artwork across the selected frame range"
        checked={multi.enabled}
        disabled={block}
        onChange={(on) => {
          endGesture();
          setMulti({ ...multi, enabled: on, selection: null });
        }}
      />
      {multi.enabled && (
        <>
          <div class="symbol-tools-row">
            <label class="field">
              <span>Canvas action</span>
              <select value={multi.action} onChange={(event) => setMulti({ ...multi, action: (event.currentTarget as HTMLSelectElement).value as CanvasAction })}>
                <option value="move">Move selection</option>
                <option value="pick">Pick objects/groups</option>
                <option value="marquee">Marquee</option>
                <option value="lasso">Lasso</option>
              </select>
            </label>
            <span class="note">{multi.selection === null ? 'All artwork of the range' : `${multi.selection.length} selected`}</span>
          </div>
          <div class="symbol-tools-row">
            <NumberInput label="X offset" value={multi.dx} step={0.1} onCommit={(dx) => setMulti({ ...multi, dx })} />
            <NumberInput label="Y offset" value={multi.dy} step={0.1} onCommit={(dy) => setMulti({ ...multi, dy })} />
            <button type="button" disabled={!multiUsable} onClick={() => editSymbolRangeArtwork(editor, { kind: 'move', dx: multi.dx, dy: multi.dy }, multi.selection)}>
              Move symbol range artwork
            </button>
          </div>
          <div class="symbol-tools-row">
            <NumberInput label="Rotation" value={multi.degrees} step={0.1} onCommit={(degrees) => setMulti({ ...multi, degrees })} />
            <NumberInput label="Scale" value={multi.percent} step={0.1} onCommit={(percent) => setMulti({ ...multi, percent })} />
            <NumberInput label="Pivot X" value={multi.pivot.x} step={0.1} onCommit={(x) => setMulti({ ...multi, pivot: { ...multi.pivot, x } })} />
            <NumberInput label="Pivot Y" value={multi.pivot.y} step={0.1} onCommit={(y) => setMulti({ ...multi, pivot: { ...multi.pivot, y } })} />
            <button
              type="button"
              disabled={!multiUsable}
              onClick={() => editSymbolRangeArtwork(editor, { kind: 'transform', degrees: multi.degrees, percent: multi.percent, pivot: multi.pivot }, multi.selection)}
            >
              Transform symbol range artwork
            </button>
          </div>
          <div class="symbol-tools-row">
            <button type="button" disabled={!multiUsable} onClick={() => editSymbolRangeArtwork(editor, { kind: 'delete' }, multi.selection)}>
              Delete symbol range artwork
            </button>
            <button type="button" disabled={!multiUsable} onClick={centrePivot}>
              Center symbol range pivot
            </button>
            <button type="button" disabled={!multiUsable} onClick={() => setMulti({ ...multi, selection: null })}>
              Select all symbol range artwork
            </button>
            <button type="button" disabled={!multiUsable} onClick={() => setMulti({ ...multi, selection: [] })}>
              Clear symbol range selection
            </button>
            <Check
              label="Transform handles"
              checked={multi.handles}
              onChange={(handles) => {
                if (handles && !draft.multiFramePivot) centrePivot();
                setMulti((current) => ({ ...current, handles }));
              }}
            />
            <button type="button" disabled={block} onClick={() => editor.rememberSymbolPivot(multi.pivot.x, multi.pivot.y)}>
              Remember symbol pivot
            </button>
            <button type="button" disabled={block || !draft.multiFramePivot} onClick={() => editor.forgetSymbolPivot()}>
              Forget symbol pivot
            </button>
          </div>
        </>
      )}
    </fieldset>
  );
}

export function SymbolOnionSection({ onion, setOnion }: { onion: SymbolOnionSettings; setOnion: (next: SymbolOnionSettings) => void }) {
  return (
    <fieldset class="symbol-timeline-section">
      <legend>Symbol onion skins</legend>
      <div class="symbol-tools-row">
        <Check label="Show neighboring frames" checked={onion.enabled} onChange={(enabled) => setOnion({ ...onion, enabled })} />
        <NumberInput label="Before" value={onion.before} min={0} max={5} onCommit={(value) => setOnion({ ...onion, before: Math.min(5, Math.max(0, Math.floor(value))) })} />
        <NumberInput label="After" value={onion.after} min={0} max={5} onCommit={(value) => setOnion({ ...onion, after: Math.min(5, Math.max(0, Math.floor(value))) })} />
        <NumberInput label="Opacity" value={onion.opacity} min={0} max={0.8} step={0.05} onCommit={(value) => setOnion({ ...onion, opacity: value })} />
      </div>
      <div class="symbol-tools-row">
        <Check label="Different key exposures only" checked={onion.keyExposuresOnly} onChange={(keyExposuresOnly) => setOnion({ ...onion, keyExposuresOnly })} />
        <Check label="Active layer only" checked={onion.activeLayerOnly} onChange={(activeLayerOnly) => setOnion({ ...onion, activeLayerOnly })} />
        <Check label="Fade farther samples" checked={onion.fade} onChange={(fade) => setOnion({ ...onion, fade })} />
        <Check label="Outline onion skins" checked={onion.outline} onChange={(outline) => setOnion({ ...onion, outline })} />
        <Check label="Tint neighboring frames" checked={onion.tint} onChange={(tint) => setOnion({ ...onion, tint })} />
        <label class="field">
          <span>Past colour</span>
          <input type="color" value={onion.pastColor} onChange={(event) => setOnion({ ...onion, pastColor: (event.currentTarget as HTMLInputElement).value })} />
        </label>
        <label class="field">
          <span>Future colour</span>
          <input type="color" value={onion.futureColor} onChange={(event) => setOnion({ ...onion, futureColor: (event.currentTarget as HTMLInputElement).value })} />
        </label>
      </div>
    </fieldset>
  );
}

/** The layer list with its active, track, visibility, lock and rename controls, the layer commands and the frame grid. */
export function SymbolLayerSection(props: { editor: SymbolTimelineDraft; view: SymbolTimelineView; rowsTopFirst: Layer[]; block: boolean; grid: ComponentChildren }) {
  const { editor, view, rowsTopFirst, block } = props;
  const tracks = view.tracks;
  const [renaming, setRenaming] = useState<string | null>(null);
  return (
    <fieldset class="symbol-timeline-section">
      <legend>Symbol layers</legend>
      <table class="symbol-layer-table" aria-label="Symbol layer list">
        <tbody>
          {rowsTopFirst.map((layer) => {
            const base = layer.id === BASE_LAYER_ID;
            return (
              <tr key={layer.id} class={layer.id === view.layer ? 'active' : undefined}>
                <td>
                  <label class="check">
                    <input
                      type="radio"
                      name="symbol-active-layer"
                      checked={layer.id === view.layer}
                      onChange={() => {
                        editor.onEdit();
                        editor.setView({ layer: layer.id });
                      }}
                    />
                    <span>{layer.name}</span>
                  </label>
                </td>
                <td>
                  <Check
                    label="Track"
                    checked={tracks.includes(layer.id)}
                    onChange={(on) => editor.setView({ tracks: on ? [...tracks, layer.id] : tracks.filter((id) => id !== layer.id) })}
                  />
                </td>
                <td>
                  <Check label="Visible" checked={layer.visible} disabled={block} onChange={(visible) => editor.setSymbolLayerVisible(layer.id, visible)} />
                </td>
                <td>
                  <Check label="Locked" checked={layer.locked} disabled={block} onChange={(locked) => editor.setSymbolLayerLocked(layer.id, locked)} />
                </td>
                <td>
                  {!base &&
                    (renaming === layer.id ? (
                      <label class="field">
                        <span>Layer name</span>
                        <input
                          type="text"
                          maxLength={200}
                          value={layer.name}
                          ref={(element) => element?.focus()}
                          onKeyDown={(event) => {
                            if (event.key === 'Escape') {
                              event.preventDefault();
                              event.stopPropagation();
                              setRenaming(null);
                            } else if (event.key === 'Enter') (event.currentTarget as HTMLInputElement).blur();
                          }}
                          onBlur={(event) => {
                            setRenaming(null);
                            const name = (event.currentTarget as HTMLInputElement).value;
                            if (name !== layer.name) editor.renameSymbolLayer(layer.id, name);
                          }}
                        />
                      </label>
                    ) : (
                      <button type="button" disabled={block} aria-label={`Rename symbol layer ${layer.name}`} onClick={() => setRenaming(layer.id)}>
                        Rename
                      </button>
                    ))}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      <div class="symbol-tools-row">
        <button type="button" disabled={block} onClick={() => editor.addSymbolLayer()}>
          Add symbol layer
        </button>
        <button type="button" disabled={block || view.layer === BASE_LAYER_ID} onClick={() => editor.arrangeSymbolLayer(view.layer, 'front')}>
          Bring symbol layer to front
        </button>
        <button type="button" disabled={block || view.layer === BASE_LAYER_ID} onClick={() => editor.arrangeSymbolLayer(view.layer, 'back')}>
          Send symbol layer to back
        </button>
        <button type="button" disabled={block || view.layer === BASE_LAYER_ID} onClick={() => editor.arrangeSymbolLayer(view.layer, 'remove')}>
          Remove symbol layer
        </button>
        <button type="button" disabled={block} onClick={() => editor.duplicateSymbolLayer(view.layer)}>
          Duplicate symbol layer
        </button>
        <button type="button" disabled={block} onClick={() => editor.distributeSymbolLayer(view.layer)}>
          Distribute symbol layer
        </button>
      </div>
      {props.grid}
    </fieldset>
  );
}

/** Duration, the current frame and stepping between keyframes. */
export function SymbolFrameRow(props: { editor: SymbolTimelineDraft; view: SymbolTimelineView; duration: number; block: boolean; keyed: boolean; keyFrames: number[] }) {
  const { editor, view, duration, block, keyed, keyFrames } = props;
  return (
    <div class="symbol-tools-row">
      <NumberInput label="Duration" value={duration} min={1} max={10000} disabled={block} onCommit={(value) => editor.setSymbolDuration(value)} />
      <NumberInput label="Frame" value={view.frame + 1} min={1} max={duration} onCommit={(value) => editor.setFrame(value)} />
      <label class="field">
        <span>Keyframes</span>
        <select
          value={keyed ? String(view.frame) : ''}
          onChange={(event) => {
            const value = (event.currentTarget as HTMLSelectElement).value;
            if (value !== '') editor.setFrame(Number(value) + 1);
          }}
        >
          {!keyed && <option value="">—</option>}
          {keyFrames.map((frame) => (
            <option key={frame} value={String(frame)}>
              {frame + 1}
            </option>
          ))}
        </select>
      </label>
      <button type="button" disabled={!keyFrames.some((frame) => frame < view.frame)} onClick={() => (editor.onEdit(), editor.stepKeyframe(-1))}>
        Previous symbol keyframe
      </button>
      <button type="button" disabled={!keyFrames.some((frame) => frame > view.frame)} onClick={() => (editor.onEdit(), editor.stepKeyframe(1))}>
        Next symbol keyframe
      </button>
      <span role="status" class="symbol-frame-status">
        {keyed ? 'Keyframe' : 'Held exposure'} · {view.frame + 1} / {duration}
      </span>
    </div>
  );
}

/** Copying or moving one key to another frame and layer. */
export function SymbolKeyCopySection(props: { editor: SymbolTimelineDraft; view: SymbolTimelineView; duration: number; rowsTopFirst: Layer[]; block: boolean }) {
  const { editor, view, duration, rowsTopFirst, block } = props;
  const [keySource, setKeySource] = useState(1);
  const [keyDestination, setKeyDestination] = useState(2);
  const [keyLayer, setKeyLayer] = useState('');
  return (
    <fieldset class="symbol-timeline-section">
      <legend>Copy or move a key</legend>
      <div class="symbol-tools-row">
        <NumberInput label="Source frame" value={keySource} min={1} max={duration} onCommit={setKeySource} />
        <NumberInput label="Key destination frame" value={keyDestination} min={2} max={10000} onCommit={setKeyDestination} />
        <label class="field">
          <span>Key destination layer</span>
          <select value={keyLayer || view.layer} onChange={(event) => setKeyLayer((event.currentTarget as HTMLSelectElement).value)}>
            {layerOptions(rowsTopFirst)}
          </select>
        </label>
        <button type="button" disabled={block} onClick={() => editor.copyOrMoveSymbolKey(keySource - 1, keyDestination - 1, false, view.layer, keyLayer || view.layer)}>
          Copy symbol exposure
        </button>
        <button type="button" disabled={block} onClick={() => editor.copyOrMoveSymbolKey(keySource - 1, keyDestination - 1, true, view.layer, keyLayer || view.layer)}>
          Move symbol keyframe
        </button>
      </div>
    </fieldset>
  );
}

/** The frame range on the active layer and across checked tracks: range commands, copies, transfers and retiming; the motion controls sit among them. */
export function SymbolRangeSections(props: {
  editor: SymbolTimelineDraft;
  view: SymbolTimelineView;
  duration: number;
  layers: Layer[];
  rowsTopFirst: Layer[];
  block: boolean;
  refresh: () => void;
  motion: ComponentChildren;
}) {
  const { editor, view, duration, layers, rowsTopFirst, block, refresh, motion } = props;
  const [insertAt, setInsertAt] = useState(1);
  const [destinationFrame, setDestinationFrame] = useState(1);
  const [destinationLayer, setDestinationLayer] = useState('');
  const [retimeLength, setRetimeLength] = useState(12);
  const layerName = (id: string) => layers.find((layer) => layer.id === id)?.name ?? 'Missing original layer';
  const tracks = view.tracks;
  const noTracks = tracks.length === 0;
  const destinationOf = (id: string) => view.spanDestinations[id] ?? id;
  return (
    <>
      <fieldset class="symbol-timeline-section">
        <legend>Frame range on this layer</legend>
        <div class="symbol-tools-row">
          <NumberInput label="From" value={view.from} min={1} max={duration} onCommit={(value) => editor.setView({ from: Math.floor(value) })} />
          <NumberInput label="Through" value={view.through} min={1} max={duration} onCommit={(value) => editor.setView({ through: Math.floor(value) })} />
          <button type="button" onClick={() => editor.useCurrentFrame()}>
            Use current symbol frame
          </button>
          <button type="button" onClick={() => editor.selectHeldExposure(view.layer, view.frame)}>
            Select held symbol exposure
          </button>
        </div>
        {motion}
        <div class="symbol-tools-row">
          <button type="button" disabled={block} onClick={() => editor.rangeOperation('duplicate')}>
            Duplicate symbol frame range
          </button>
          <button type="button" disabled={block} onClick={() => editor.rangeOperation('remove')}>
            Remove symbol frame range
          </button>
          <button type="button" disabled={block} onClick={() => editor.rangeOperation('reverse')}>
            Reverse symbol frame range
          </button>
          <button type="button" disabled={block} onClick={() => (editor.copyRange(false), refresh())}>
            Copy symbol frame range
          </button>
          <button type="button" disabled={block} onClick={() => (editor.copyRange(true), refresh())}>
            Cut symbol frame range
          </button>
          <button type="button" disabled={block} onClick={() => editor.rangeOperation('clear')}>
            Clear symbol frame range
          </button>
          <button type="button" disabled={block} onClick={() => editor.rangeOperation('keys')}>
            Key every symbol frame in range
          </button>
        </div>
        <div class="symbol-tools-row">
          <NumberInput label="Insert at" value={insertAt} min={1} max={duration + 1} onCommit={setInsertAt} />
          <button type="button" disabled={block || !editor.frameClip} onClick={() => editor.insertCopiedFrames(insertAt)}>
            Insert copied symbol frames
          </button>
        </div>
        <div class="symbol-tools-row">
          <label class="field">
            <span>Destination layer</span>
            <select value={destinationLayer || view.layer} onChange={(event) => setDestinationLayer((event.currentTarget as HTMLSelectElement).value)}>
              {layerOptions(rowsTopFirst)}
            </select>
          </label>
          <NumberInput label="Destination frame" value={destinationFrame} min={1} max={10000} onCommit={setDestinationFrame} />
          <button type="button" disabled={block} onClick={() => editor.transferRange(destinationFrame, false, [view.layer], [destinationLayer || view.layer])}>
            Copy symbol range to destination
          </button>
          <button type="button" disabled={block} onClick={() => editor.transferRange(destinationFrame, true, [view.layer], [destinationLayer || view.layer])}>
            Move symbol range to destination
          </button>
        </div>
        <div class="symbol-tools-row">
          <NumberInput label="Retimed length" value={retimeLength} min={1} max={10000} onCommit={(value) => setRetimeLength(Math.floor(value))} />
          <button type="button" disabled={block} onClick={() => editor.retimeRange(retimeLength)}>
            Retime symbol frame range
          </button>
        </div>
      </fieldset>
      <fieldset class="symbol-timeline-section">
        <legend>Apply range to multiple layers</legend>
        <div class="symbol-tools-row">
          <button type="button" onClick={() => editor.setView({ tracks: layers.map((layer) => layer.id) })}>
            Select all symbol tracks
          </button>
          <button type="button" onClick={() => editor.setView({ tracks: [] })}>
            Clear symbol track selection
          </button>
          <button type="button" disabled={noTracks} onClick={() => editor.setView({ spanDestinations: {} })}>
            Reset symbol span destinations
          </button>
        </div>
        {tracks.map((id) => (
          <label class="field" key={id}>
            <span>Span destination for {layerName(id)}</span>
            <select
              value={destinationOf(id)}
              onChange={(event) => editor.setView({ spanDestinations: { ...view.spanDestinations, [id]: (event.currentTarget as HTMLSelectElement).value } })}
            >
              {layerOptions(rowsTopFirst)}
            </select>
          </label>
        ))}
        {editor.trackClip &&
          editor.trackClip.tracks.map((track, index) => (
            <label class="field" key={track.layerId}>
              <span>Paste destination for copied track {index + 1}</span>
              <select
                value={editor.trackDestinations[index]}
                onChange={(event) => {
                  editor.trackDestinations = editor.trackDestinations.map((value, at) => (at === index ? (event.currentTarget as HTMLSelectElement).value : value));
                  refresh();
                }}
              >
                {!layers.some((layer) => layer.id === editor.trackDestinations[index]) && <option value={editor.trackDestinations[index]}>Missing original layer</option>}
                {layerOptions(rowsTopFirst)}
              </select>
            </label>
          ))}
        <div class="symbol-tools-row">
          <button type="button" disabled={block || noTracks} onClick={() => (editor.copyRange(false, tracks), refresh())}>
            Copy selected symbol tracks
          </button>
          <button type="button" disabled={block || noTracks} onClick={() => (editor.copyRange(true, tracks), refresh())}>
            Cut selected symbol tracks
          </button>
          <button type="button" disabled={block || !editor.trackClip} onClick={() => editor.insertCopiedTracks(insertAt)}>
            Insert copied symbol tracks
          </button>
          <button type="button" disabled={block || noTracks} onClick={() => editor.transferRange(destinationFrame, false, tracks, tracks.map(destinationOf))}>
            Copy selected symbol spans to destination
          </button>
          <button type="button" disabled={block || noTracks} onClick={() => editor.transferRange(destinationFrame, true, tracks, tracks.map(destinationOf))}>
            Move selected symbol spans to destination
          </button>
        </div>
        <div class="symbol-tools-row">
          {RANGE_OPERATIONS.map(([operation, label]) => (
            <button key={operation} type="button" disabled={block || noTracks} onClick={() => editor.rangeOperation(operation, tracks)}>
              {label}
            </button>
          ))}
          <button type="button" disabled={block || noTracks} onClick={() => editor.retimeRange(retimeLength, tracks)}>
            Retime range on selected symbol tracks
          </button>
        </div>
      </fieldset>
    </>
  );
}
