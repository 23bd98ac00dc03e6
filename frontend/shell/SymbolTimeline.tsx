// The symbol timeline editor: one modal dialog over a private draft of a
// symbol definition, with its layers and frame grid, keys, duration, button
// state frames, frame ranges on one or several tracks, artwork across a
// range, a preview canvas with playback and onion skins, and a local undo
// history. Apply hands a detached copy of the draft to the opener, which
// commits it; the dialog never writes the document itself. While the preview
// does not play, the motion controls' path or node-hint editor can be drawn
// over it and worked with the pointer in the symbol's own units.
import { useEffect, useMemo, useRef } from 'preact/hooks';
import { canTestButtonStates } from '../symbols/symbolButtonTest';
import { symbolStageBox } from '../symbols/symbolMotionControls';
import { rangeArtworkParts } from '../symbols/symbolRangeArtwork';
import { symbolPreviewScale } from '../symbols/symbolTimelinePreview';
import { isEditableSymbolLayer } from '../symbols/symbolTimelineProject';
import { ButtonTestDialog } from './ButtonTestDialog';
import { trapDialogFocus } from './dialogs';
import { SymbolFrameGrid } from './SymbolFrameGrid';
import { SymbolLocalScriptTools } from './SymbolLocalScriptTools';
import { SymbolMotionPanel } from './SymbolMotionPanel';
import { SymbolFrameArtworkDialog, SymbolPreviewSection, SymbolReturnRow, SymbolSampledStageSection, SymbolTimelineFooter } from './SymbolTimelineDialogSections';
import {
  Check,
  SymbolButtonStates,
  SymbolFrameRow,
  SymbolKeyCopySection,
  SymbolLayerSection,
  SymbolMultiFrameSection,
  SymbolOnionSection,
  SymbolRangeSections,
} from './SymbolTimelineSections';
import { SymbolTimelineSession, type SymbolTimelineProps } from './symbolTimelineSession';
import { useSymbolPreviewPlayback } from './useSymbolPreviewPlayback';
import './symbolTimeline.css';

const PREVIEW_PLAYS = 'Stop the symbol preview first.';
const PREVIEW_PREPARING = 'Wait until the symbol preview is prepared, or cancel its preparation.';

export type { SymbolTimelineProps } from './symbolTimelineSession';

export default function SymbolTimeline(props: SymbolTimelineProps) {
  const sessionRef = useRef<SymbolTimelineSession | null>(null);
  const session = (sessionRef.current ??= new SymbolTimelineSession(props));
  session.latest.current = props;
  const { editor, sampledStage } = session;
  void session.tick.value;
  const draft = editor.draft.value;
  const view = editor.view.value;
  const layers = editor.layers;
  const duration = editor.duration;
  const status = editor.status.value;
  const activeLayer = layers.find((layer) => layer.id === view.layer) ?? layers[0];
  const multi = session.multi.value;
  const frameEditor = session.frameEditor.value;
  const buttonTest = session.buttonTest.value;
  const preview = useSymbolPreviewPlayback({ editor, draft, view, duration, opener: props, latest: session.latest, endGesture: session.endGesture });
  const { playing, preparing } = preview;
  // The pieces the preview draws besides the instance.
  const multiParts = useMemo(() => (multi.enabled ? rangeArtworkParts(editor, multi.selection) : undefined), [draft, view, multi.enabled, multi.selection]);
  session.rendered(preview, draft, view, multiParts);
  void session.gestureView.value;

  // Playback, frame artwork editing and the button test each close the sampled stage.
  useEffect(() => {
    if (playing || frameEditor !== null || buttonTest !== null) sampledStage.close();
  }, [playing, frameEditor, buttonTest]);
  const sampledMembers = sampledStage.multiFrame.value;
  useEffect(() => session.admitSampledMembers(sampledMembers), [sampledMembers]);
  useEffect(() => session.mount(), []);
  useEffect(() => session.ownerChanged(props.hierarchyOwner), [props.hierarchyOwner]);
  const stageView = symbolStageBox(symbolPreviewScale(draft), session.previewWidth.value);
  // The stage editors are created anew whenever the definition, the active layer, the frame, From or Through change.
  const stageEpoch = useMemo(() => ++session.stageEpochs, [draft, view.layer, view.frame, view.from, view.through]);
  useEffect(() => session.drawPreview());
  // A new definition, layer, frame or range, or playback starting, ends a stage editor's gesture.
  useEffect(() => void session.stageEditing.end(true), [stageEpoch, playing, preparing]);
  // A change of the draft, tracks, range, selection, mode or pivot ends a gesture.
  useEffect(() => session.endGesture(), [draft, view.tracks, view.from, view.through, multi.selection, multi.action, multi.pivot]);

  const keyed = activeLayer.keys.some((key) => key.frame === view.frame);
  const keyFrames = activeLayer.keys.map((key) => key.frame);
  const dirty = JSON.stringify(draft) !== session.given;
  const rowsTopFirst = [...layers].reverse();
  const block = playing || preparing;
  const editable = isEditableSymbolLayer(draft, view.layer);

  return (
    <dialog
      ref={session.dialog}
      class="dialog symbol-timeline-dialog"
      aria-label="Symbol timeline"
      onKeyDown={(event) => trapDialogFocus(event as unknown as KeyboardEvent)}
      onCancel={(event) => {
        event.preventDefault();
        session.cancelDialog();
      }}
    >
      <header>
        <h2>Timeline: {draft.name}</h2>
      </header>
      <div class="dialog-body symbol-timeline-body" title={playing ? PREVIEW_PLAYS : preparing ? PREVIEW_PREPARING : undefined}>
        <SymbolLocalScriptTools
          rule={{ timeline: draft.timeline !== undefined, playing, artworkEditing: frameEditor !== null, buttonTest: buttonTest !== null }}
          host={session.scriptHost}
          initialFrame={props.initialScriptFrame}
          handle={session.localScripts}
        />
        {props.returnTo && <SymbolReturnRow session={session} name={props.returnName ?? ''} disabled={playing || dirty} held={playing ? PREVIEW_PLAYS : 'Undo current changes before returning.'} />}
        <SymbolButtonStates editor={editor} draft={draft} duration={duration} block={block} canTest={canTestButtonStates(draft)} onTest={session.openButtonTest} />
        {buttonTest !== null && (
          <ButtonTestDialog definition={draft} symbols={props.symbols} assets={props.assets} fps={props.fps} sourceCheck={session.checkButtonTestSource} onClose={session.closeButtonTest} />
        )}
        <p class="note">Playback previews this draft only; nothing reaches the document until Apply.</p>
        <Check
          label="Automatically refresh remembered symbol endpoints this session"
          checked={editor.refreshAll}
          onChange={session.chooseRefreshAll}
        />
        <SymbolMultiFrameSection
          editor={editor}
          draft={draft}
          multi={multi}
          setMulti={session.setMulti}
          block={block}
          multiUsable={multi.enabled && !block}
          endGesture={session.endGesture}
          centrePivot={session.centrePivot}
        />
        <SymbolOnionSection onion={session.onion.value} setOnion={session.setOnion} />
        <SymbolLayerSection
          editor={editor}
          view={view}
          rowsTopFirst={rowsTopFirst}
          block={block}
          grid={<SymbolFrameGrid editor={editor} disabled={block} onCommand={session.runGridCommand} onScript={session.openScript} />}
        />
        <SymbolFrameRow editor={editor} view={view} duration={duration} block={block} keyed={keyed} keyFrames={keyFrames} />
        <SymbolPreviewSection session={session} preview={preview} block={block} keyed={keyed} editable={editable} firstFrame={view.frame === 0} />
        <SymbolSampledStageSection session={session} draft={draft} assets={props.assets} block={block} />
        <SymbolKeyCopySection editor={editor} view={view} duration={duration} rowsTopFirst={rowsTopFirst} block={block} />
        <SymbolRangeSections
          editor={editor}
          view={view}
          duration={duration}
          layers={layers}
          rowsTopFirst={rowsTopFirst}
          block={block}
          refresh={session.refresh}
          motion={
            <SymbolMotionPanel
              controls={session.motionControls}
              playing={block}
              stage={{ ...session.stageEditors, view: { width: stageView.box.width, height: stageView.box.height, scale: stageView.scale }, epoch: stageEpoch }}
              onToggles={session.chooseStageToggles}
            />
          }
        />
        {status !== '' ? (
          <p class="feedback error" role="alert">
            {status}
          </p>
        ) : (
          <p class="feedback" role="status" />
        )}
      </div>
      <SymbolTimelineFooter session={session} />
      {frameEditor && <SymbolFrameArtworkDialog session={session} editor={frameEditor} draft={draft} />}
    </dialog>
  );
}
