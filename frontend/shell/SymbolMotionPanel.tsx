// The motion controls inside "Frame range on this layer" of the symbol
// timeline editor: the shared easing, rotation and path values, in-between
// generation, remembered symbol motion with its options and operations, the
// property keys, and the shared endpoint edits. Every button runs one
// operation of `SymbolMotionControls`; refusals show in the editor's status.
// The path and node-hint editors can also be drawn over the editor's preview:
// the panel hands them to the editor through the signals it is given.
import type { Signal } from '@preact/signals';
import { useState } from 'preact/hooks';
import type { StageHintView } from '../motion/motionControls';
import type { SymbolMotionControls, SymbolMotionButton } from '../symbols/symbolMotionControls';
import { SYMBOL_MOTION_BUTTONS, SYMBOL_PROPERTIES, symbolPathEndpoints } from '../symbols/symbolMotionControls';
import { nodePairAlignment, nodePairMatching, type MotionPanelFields, type OptionField, type OptionFields } from '../timeline/motionPanelCommands';
import { MotionEasingField } from '../live-motion/MotionEasingField';
import { Check, PathControl, RotationControl, TextInput, WholeNumber } from './MotionControls';
import { NodePairEditor } from './NodePairEditor';
import type { StageNodeHints } from './stageNodeHints';
import type { StagePathEditing } from './stagePath';
import './symbolMotionPanel.css';

/** The option checkboxes of the symbol controls: the field each sets, with its in-betweens and remembered labels (none where the group lacks it). */
const SYMBOL_OPTION_ROWS: readonly [OptionField, string | null, string][] = [
  ['pivots', null, 'Interpolate saved pivots'],
  ['defaultPivots', null, 'Resolve missing pivots from authoring-box defaults'],
  ['affine', 'Interpolate scale and skew', 'Remember scale and skew'],
  ['paint', 'Interpolate paint colors', 'Remember paint colors'],
  ['gradientPremultiplied', 'Weight gradient colors by stop opacity', 'Opacity-weighted gradient colors'],
  ['gradientGeometry', 'Interpolate gradient geometry', 'Remember gradient geometry'],
  ['gradientStops', 'Match gradient stops', 'Resample gradient stops'],
  ['gradientBasis', 'Interpolate gradient basis', 'Remember gradient basis'],
  ['strokeColor', null, 'Animate stroke color with geometry timing'],
  ['strokeWidth', 'Interpolate stroke width', 'Remember stroke width'],
  ['primitives', 'Interpolate rectangle and ellipse geometry', 'Remember primitive geometry'],
  ['nodes', 'Interpolate matching curve nodes', 'Remember matching nodes'],
  ['curveSelfContacts', 'Reject self-contact within each Bezier segment', 'Reject self-contact within each Bezier segment'],
  ['curveTangents', 'Reject stationary or reversing Bezier tangents', 'Reject stationary or reversing Bezier tangents'],
  ['contourContacts', 'Reject contour contacts', 'Reject contour contacts'],
  ['contourEdges', 'Reject segment collapse and closed area collapse', 'Reject segment collapse and closed area collapse'],
  ['contourAreas', 'Reject closed contour area collapse', 'Reject closed contour area collapse'],
];

function Options({ group, fields, onChange }: { group: 'generation' | 'remembered'; fields: OptionFields; onChange: (fields: OptionFields) => void }) {
  return (
    <>
      {SYMBOL_OPTION_ROWS.map(([field, generation, remembered]) => {
        const label = group === 'generation' ? generation : remembered;
        if (label === null) return null;
        return <Check key={field} label={label} checked={fields.flags[field] === true} onChange={(on) => onChange({ ...fields, flags: { ...fields.flags, [field]: on } })} />;
      })}
      <Check label="Match stop groups in order" checked={fields.orderedGroups} onChange={(on) => onChange({ ...fields, orderedGroups: on })} />
      <TextInput label="Gradient group pairs" value={fields.gradientPairs} placeholder="0:0, 0:1, 1:2 or auto" onCommit={(text) => onChange({ ...fields, gradientPairs: text })} />
    </>
  );
}

const NODE_MODES = [
  ['straight', 'Match straight contour nodes'],
  ['curved', 'Match curved Bezier nodes'],
  ['distance', 'Match curved nodes by distance'],
] as const;

/** What the editor shows on its preview canvas from these controls. */
export interface SymbolStageToggles {
  hintsOnStage: boolean;
  pathOnStage: boolean;
}

/** Where the panel publishes the editors drawn over the preview, and the preview's view in symbol units. */
export interface SymbolStageEditors {
  path: Signal<StagePathEditing | null>;
  hints: Signal<StageNodeHints | null>;
  view: StageHintView;
  /** Changes whenever the editors must be created anew. */
  epoch: number;
}

export function SymbolMotionPanel({
  controls,
  playing,
  onToggles,
  stage,
}: {
  controls: SymbolMotionControls;
  playing: boolean;
  stage?: SymbolStageEditors;
  /** Switching either stage overlay ends any canvas gesture; the editor draws the overlay. */
  onToggles?: (toggles: SymbolStageToggles) => void;
}) {
  const [fields, setFieldsState] = useState<MotionPanelFields>(controls.fields);
  const [toggles, setToggles] = useState<SymbolStageToggles>({ hintsOnStage: false, pathOnStage: false });
  const [property, setProperty] = useState({ property: 'X position', stop: 1, frame: 2, value: '0' });
  const [endpoint, setEndpoint] = useState({ dx: 0, dy: 0, degrees: 15, x: 100, y: 100, axis: 'Document X' as 'Document X' | 'Document Y', skew: 10 });
  const set = (change: Partial<MotionPanelFields>) => {
    const next = { ...fields, ...change };
    controls.fields = next;
    setFieldsState(next);
  };
  const toggle = (change: Partial<SymbolStageToggles>) => {
    const next = { ...toggles, ...change };
    setToggles(next);
    onToggles?.(next);
  };
  const timeline = controls.timeline;
  const endpoints = symbolPathEndpoints(timeline);
  const layers = timeline.layers;
  const button = (id: SymbolMotionButton) => (
    <button type="button" key={id} disabled={playing} onClick={() => controls.run(id)}>
      {SYMBOL_MOTION_BUTTONS.find(([entry]) => entry === id)![1]}
    </button>
  );
  const colour = ['Solid fill', 'Stroke', 'Gradient stop'].includes(property.property);
  const value = () => (colour ? property.value : Number(property.value));
  const correspondence = fields.correspondence;
  const setCorrespondence = (change: Partial<typeof correspondence>) => set({ correspondence: { ...correspondence, ...change } });
  return (
    <div class="symbol-motion-controls">
      <MotionEasingField label="Symbol motion easing" value={fields.ease} onChange={(ease) => set({ ease })} />
      <RotationControl label="Symbol motion rotation" value={fields.rotation} onChange={(rotation) => set({ rotation })} />
      <PathControl
        label="Symbol motion path"
        value={fields.path}
        endpoints={endpoints}
        rotation={fields.rotation}
        stage={stage && toggles.pathOnStage && !toggles.hintsOnStage ? stage.path : undefined}
        onChange={(path) => set({ path })}
      />
      <button type="button" onClick={() => controls.loadSavedPath() && setFieldsState(controls.fields)}>
        Load active track’s saved path
      </button>
      <Check label="Edit motion path on symbol stage" checked={toggles.pathOnStage} onChange={(pathOnStage) => toggle({ pathOnStage })} />
      <fieldset class="motion-control">
        <legend>Contour correspondence</legend>
        <WholeNumber label="End contour start offset" value={correspondence.startOffset} onCommit={(startOffset) => setCorrespondence({ startOffset })} />
        <TextInput label="Per-contour offsets" value={correspondence.perContourOffsets} onCommit={(perContourOffsets) => setCorrespondence({ perContourOffsets })} />
        <Check label="Reverse end node matching" checked={correspondence.reverseEnd} onChange={(reverseEnd) => setCorrespondence({ reverseEnd })} />
        <TextInput label="Per-contour directions" value={correspondence.perContourDirections} onCommit={(perContourDirections) => setCorrespondence({ perContourDirections })} />
        <TextInput label="End contour order" value={correspondence.contourOrder} onCommit={(contourOrder) => setCorrespondence({ contourOrder })} />
        {NODE_MODES.map(([mode, label]) => (
          <Check key={mode} label={label} checked={correspondence.nodeMode === mode} onChange={(on) => setCorrespondence({ nodeMode: on ? mode : '' })} />
        ))}
        <TextInput label="Interior node pairs" value={correspondence.nodePairs} placeholder="1:2, 3:4" onCommit={(nodePairs) => setCorrespondence({ nodePairs })} />
        <Check label="Edit symbol node hints on stage" checked={toggles.hintsOnStage} onChange={(hintsOnStage) => toggle({ hintsOnStage })} />
        {stage && toggles.hintsOnStage && (
          <fieldset class="motion-control" aria-label="Symbol stage motion">
            <legend>Symbol stage motion</legend>
            <NodePairEditor
              key={stage.epoch}
              inPanel={false}
              stage={{ hints: stage.hints, view: stage.view }}
              start={endpoints.start}
              end={endpoints.end}
              alignment={() => nodePairAlignment(correspondence)}
              matching={nodePairMatching(correspondence)}
              text={correspondence.nodePairs}
              onText={(nodePairs) => setCorrespondence({ nodePairs })}
            />
          </fieldset>
        )}
      </fieldset>
      <fieldset class="motion-group">
        <legend>Symbol motion in-betweens</legend>
        <Options group="generation" fields={fields.generation} onChange={(generation) => set({ generation })} />
        <div class="button-row">
          {button('generate')}
          {button('generateChecked')}
        </div>
      </fieldset>
      <fieldset class="motion-group">
        <legend>Remembered basic symbol motion</legend>
        <Check label="Automatically refresh remembered symbol endpoints this session" checked={timeline.refreshAll} onChange={(on) => ((timeline.refreshAll = on), setFieldsState({ ...fields }))} />
        <Check label="Remembered motion on checked symbol tracks" checked={fields.checkedLayers} onChange={(checkedLayers) => set({ checkedLayers })} />
        <Options group="remembered" fields={fields.remembered} onChange={(remembered) => set({ remembered })} />
        <Check label="Capture current contour alignment, node hints and resampling" checked={fields.captureCorrespondence} onChange={(captureCorrespondence) => set({ captureCorrespondence })} />
        <Check label="Remember current symbol rotation and groups" checked={fields.rememberRotation} onChange={(rememberRotation) => set({ rememberRotation })} />
        <Check label="Remember current symbol motion path" checked={fields.rememberPath} onChange={(rememberPath) => set({ rememberPath })} />
        <Check label="Use separate opacity easing for new remembered recipes" checked={fields.separateOpacity} onChange={(separateOpacity) => set({ separateOpacity })} />
        <MotionEasingField label="Symbol opacity easing" value={fields.opacityEase} onChange={(opacityEase) => set({ opacityEase })} />
        <Check label="Use separate paint easing for new remembered recipes" checked={fields.separatePaint} onChange={(separatePaint) => set({ separatePaint })} />
        <MotionEasingField label="Symbol paint easing" value={fields.paintEase} onChange={(paintEase) => set({ paintEase })} />
        <div class="button-row">{(['create', 'refresh', 'ease', 'rotation', 'path', 'removePath', 'detach', 'reverse'] as const).map(button)}</div>
        <Check label="Automatically refresh this saved range" checked={fields.rangeAutoRefresh} onChange={(rangeAutoRefresh) => set({ rangeAutoRefresh })} />
        {button('autoRefresh')}
        <WholeNumber label="New span or chain frame count" min={3} value={fields.retimeFrames} onCommit={(retimeFrames) => set({ retimeFrames })} />
        <TextInput label="Per-span frame counts" value={fields.spanFrameCounts} placeholder="5, 9" onCommit={(spanFrameCounts) => set({ spanFrameCounts })} />
        <Check label="Shift following symbol keys and remembered spans" checked={fields.shiftFollowing} onChange={(shiftFollowing) => set({ shiftFollowing })} />
        {button('retime')}
        <label class="field">
          <span>Destination track</span>
          <select aria-label="Destination track" value={fields.destinationTrack} onChange={(event) => set({ destinationTrack: event.currentTarget.value })}>
            <option value="">Same track(s)</option>
            {layers.map((layer) => (
              <option key={layer.id} value={layer.id}>
                {layer.name}
              </option>
            ))}
          </select>
        </label>
        <WholeNumber label="Move span or connected chain to frame" min={1} value={fields.destinationFrame} onCommit={(destinationFrame) => set({ destinationFrame })} />
        <div class="button-row">{(['move', 'exchange'] as const).map(button)}</div>
        <WholeNumber label="Promote interior frame" min={1} value={fields.promoteFrame} onCommit={(promoteFrame) => set({ promoteFrame })} />
        <Check label="Preserve simple trajectory when splitting" checked={fields.preserveSimple} onChange={(preserveSimple) => set({ preserveSimple })} />
        <div class="button-row">{(['split', 'promote'] as const).map(button)}</div>
        <TextInput label="Preserved cut frames" value={fields.cutFrames} placeholder="5, 9, 13" onCommit={(cutFrames) => set({ cutFrames })} />
        {button('subdivide')}
        <div class="button-row">
          <button type="button" disabled={playing} onClick={() => controls.opacityEasing(fields.opacityEase)}>
            Apply opacity easing to remembered symbol motion
          </button>
          <button type="button" disabled={playing} onClick={() => controls.opacityEasing(null)}>
            Remove remembered symbol opacity override
          </button>
          <button type="button" disabled={playing} onClick={() => controls.paintEasing(fields.paintEase)}>
            Apply paint easing to remembered symbol motion
          </button>
          <button type="button" disabled={playing} onClick={() => controls.paintEasing(null)}>
            Remove remembered symbol paint override
          </button>
        </div>
      </fieldset>
      <details class="motion-group">
        <summary>Symbol property keys</summary>
        <label class="field">
          <span>Property</span>
          <select aria-label="Property" value={property.property} onChange={(event) => setProperty({ ...property, property: event.currentTarget.value, value: ['Solid fill', 'Stroke', 'Gradient stop'].includes(event.currentTarget.value) ? '#000000' : '0' })}>
            {SYMBOL_PROPERTIES.map(([label]) => (
              <option key={label} value={label}>
                {label}
              </option>
            ))}
          </select>
        </label>
        {property.property === 'Gradient stop' && <WholeNumber label="Matched stop" min={1} max={32} value={property.stop} onCommit={(stop) => setProperty({ ...property, stop })} />}
        <WholeNumber label="Key frame" min={1} value={property.frame} onCommit={(frame) => setProperty({ ...property, frame })} />
        <label class="field">
          <span>Key value</span>
          <input aria-label="Key value" type={colour ? 'color' : 'number'} value={property.value} onChange={(event) => setProperty({ ...property, value: event.currentTarget.value })} />
        </label>
        <div class="button-row">
          <button type="button" disabled={playing} onClick={() => controls.propertyKey({ property: property.property, stop: property.stop, frame: property.frame, value: value() })}>
            Set symbol property key
          </button>
          <button type="button" disabled={playing} onClick={() => controls.propertyKey({ property: property.property, stop: property.stop, frame: property.frame, value: null })}>
            Remove symbol property key
          </button>
        </div>
      </details>
      {controls.sharedEndpointOffered() && (
        <fieldset class="motion-group">
          <legend>Shared symbol endpoint</legend>
          <WholeNumber label="Endpoint X offset" min={-1_000_000} value={endpoint.dx} onCommit={(dx) => setEndpoint({ ...endpoint, dx })} />
          <WholeNumber label="Endpoint Y offset" min={-1_000_000} value={endpoint.dy} onCommit={(dy) => setEndpoint({ ...endpoint, dy })} />
          <button type="button" onClick={() => controls.sharedEndpoint({ kind: 'move', dx: endpoint.dx, dy: endpoint.dy })}>
            Move symbol endpoint and refresh both spans
          </button>
          <WholeNumber label="Endpoint rotation (degrees)" min={-360} value={endpoint.degrees} onCommit={(degrees) => setEndpoint({ ...endpoint, degrees })} />
          <button type="button" onClick={() => controls.sharedEndpoint({ kind: 'rotate', degrees: endpoint.degrees })}>
            Rotate symbol endpoint and refresh both spans
          </button>
          <WholeNumber label="Endpoint horizontal scale (%)" min={1} value={endpoint.x} onCommit={(x) => setEndpoint({ ...endpoint, x })} />
          <WholeNumber label="Endpoint vertical scale (%)" min={1} value={endpoint.y} onCommit={(y) => setEndpoint({ ...endpoint, y })} />
          <button type="button" onClick={() => controls.sharedEndpoint({ kind: 'scale', x: endpoint.x, y: endpoint.y })}>
            Scale symbol endpoint and refresh both spans
          </button>
          <label class="field">
            <span>Skew axis</span>
            <select aria-label="Skew axis" value={endpoint.axis} onChange={(event) => setEndpoint({ ...endpoint, axis: event.currentTarget.value as 'Document X' | 'Document Y' })}>
              <option value="Document X">Document X</option>
              <option value="Document Y">Document Y</option>
            </select>
          </label>
          <WholeNumber label="Endpoint skew (degrees)" min={-89} max={89} value={endpoint.skew} onCommit={(skew) => setEndpoint({ ...endpoint, skew })} />
          <button type="button" onClick={() => controls.sharedEndpoint({ kind: 'skew', axis: endpoint.axis, degrees: endpoint.skew })}>
            Skew symbol endpoint and refresh both spans
          </button>
        </fieldset>
      )}
    </div>
  );
}
