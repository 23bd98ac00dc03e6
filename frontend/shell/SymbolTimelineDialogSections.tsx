// The symbol timeline dialog's own sections: the return row, the preview
// with its playback options and frame buttons, the sampled stage switch, the
// footer and the frame artwork editor. They only render; the dialog's
// session holds their state and handlers.
import type { Asset, SymbolDefinition } from '../document/records';
import { PREVIEW_CANVAS } from '../symbols/symbolTimelinePreview';
import { Dialog } from './dialogs';
import { SampledSymbolStagePanel } from './SampledSymbolStagePanel';
import { SymbolArtworkEditor } from './SymbolArtworkEditor';
import { Check } from './SymbolTimelineSections';
import type { FrameEditor, SymbolTimelineSession } from './symbolTimelineSession';
import type { SymbolPreviewPlayback } from './useSymbolPreviewPlayback';
import { symbolFrameContextOr } from '../symbols/symbolEditContext';

export function SymbolReturnRow(props: { session: SymbolTimelineSession; name: string; disabled: boolean; held?: string }) {
  return (
    <div class="symbol-tools-row">
      <button type="button" disabled={props.disabled} title={props.disabled ? props.held : undefined} onClick={props.session.returnToParent}>
        Return to {props.name}
      </button>
      <span class="note">Undo current changes before returning. Apply commits this definition and closes the editor.</span>
    </div>
  );
}

/** The preview's playback options, its canvas and the frame buttons under it. */
export function SymbolPreviewSection(props: { session: SymbolTimelineSession; preview: SymbolPreviewPlayback; block: boolean; keyed: boolean; editable: boolean; firstFrame: boolean }) {
  const { session, preview, block, keyed, editable } = props;
  const playLabel = preview.preparing ? 'Cancel symbol preview preparation' : preview.playing ? 'Stop symbol preview' : 'Play symbol preview';
  return (
    <>
      <fieldset class="symbol-timeline-section">
        <legend>Preview playback</legend>
        <div class="symbol-tools-row">
          <Check label="Evaluate remembered animation, including nested children" checked={preview.remembered} onChange={preview.chooseRemembered} />
          <Check label="Selected frame range only" checked={preview.selectedOnly} onChange={preview.chooseSelectedOnly} />
          <Check label="Loop preview" checked={preview.loop} onChange={preview.chooseLoop} />
        </div>
      </fieldset>
      <div ref={session.canvasGroup} role="group" class="symbol-timeline-preview-area">
        <canvas
          ref={session.canvas}
          class="symbol-timeline-preview"
          width={PREVIEW_CANVAS.width}
          height={PREVIEW_CANVAS.height}
          aria-label="Symbol timeline preview"
          onPointerDown={session.onCanvasDown}
          onPointerMove={session.onCanvasMove}
          onPointerUp={session.onCanvasUp}
          onPointerCancel={session.onCanvasCancel}
        />
      </div>
      <div class="symbol-tools-row">
        <button type="button" aria-pressed={preview.playing} onClick={preview.toggle}>
          {playLabel}
        </button>
        <button type="button" disabled={block || keyed || !editable} onClick={() => session.editor.insertSymbolKeyframe()}>
          Insert symbol keyframe
        </button>
        <button type="button" disabled={block || keyed || !editable} onClick={() => session.editor.insertSymbolKeyframe(true)}>
          Insert blank symbol keyframe
        </button>
        <button type="button" disabled={block || !keyed || props.firstFrame || !editable} onClick={() => session.editor.removeSymbolKeyframe()}>
          Remove symbol keyframe
        </button>
        <button type="button" data-frame-artwork="" disabled={block || !editable} onClick={session.openFrameEditor}>
          Edit symbol frame artwork
        </button>
      </div>
    </>
  );
}

/** "Show sampled symbol stage", the stage's readout and, while it is shown, its panel. */
export function SymbolSampledStageSection(props: { session: SymbolTimelineSession; draft: SymbolDefinition; assets: readonly Asset[]; block: boolean }) {
  const { session } = props;
  const stage = session.sampledStage;
  const open = stage.open.value;
  return (
    <>
      <div class="symbol-tools-row">
        <Check label="Show sampled symbol stage" checked={open} disabled={props.block && !open} onChange={session.chooseSampledStage} />
      </div>
      {stage.readout.value && <output class="symbol-timeline-readout">{stage.readout.value}</output>}
      {open && <SampledSymbolStagePanel stage={stage} definition={props.draft} assets={props.assets} onGesture={session.sampledGestureChanged} />}
    </>
  );
}

export function SymbolTimelineFooter({ session }: { session: SymbolTimelineSession }) {
  const { editor } = session;
  return (
    <footer>
      <button type="button" disabled={!editor.canUndo} onClick={() => editor.undo()}>
        Undo symbol timeline change
      </button>
      <button type="button" disabled={!editor.canRedo} onClick={() => editor.redo()}>
        Redo symbol timeline change
      </button>
      <button type="button" class="primary" onClick={session.applyTimeline}>
        Apply symbol timeline
      </button>
      <button type="button" onClick={() => session.latest.current.cancel()}>
        Cancel symbol timeline
      </button>
    </footer>
  );
}

/** The artwork editor of one layer and frame, with the opener's context narrowed to them. */
export function SymbolFrameArtworkDialog(props: { session: SymbolTimelineSession; editor: FrameEditor; draft: SymbolDefinition }) {
  const { session, editor, draft } = props;
  const opener = session.latest.current;
  const context = opener.context && symbolFrameContextOr(opener.context, draft, editor.layer, editor.frame, opener.symbols);
  return (
    <Dialog kind="symbol-artwork" title={`Frame ${editor.frame + 1}: ${draft.name}`} onClose={session.closeFrameEditor}>
      <SymbolArtworkEditor
        model={editor.model}
        context={context}
        symbols={opener.symbols}
        assets={opener.assets}
        drawing={opener.drawing}
        embedded={false}
        onApply={session.publishFrameEditor}
        onCancel={session.closeFrameEditor}
      />
    </Dialog>
  );
}
