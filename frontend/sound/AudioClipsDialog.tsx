// The body of the "Edit audio clips" dialog: a draft copy of the document's
// sound clips, one row per clip, applied as one edit. Closing discards what
// was not applied.
import { useRef, useState } from 'preact/hooks';
import { TypedNumberInput } from '../base/TypedNumberInput';
import { cloneJson } from '../base/plainData';
import type { EditorStore } from '../document/editorStore';
import { newId } from '../document/project';
import type { AudioClip } from '../document/records';
import { applyAudioClipDraft, audioClipBaseline } from './audioClipDraft';
import { SoundDialogFeedback } from './SoundDialogFeedback';

const MAX_CLIPS = 10_000;

export function AudioClipsDialog({ store, busy }: { store: EditorStore; busy: () => boolean }) {
  const [baseline, setBaseline] = useState(() => audioClipBaseline(store));
  const [draft, setDraft] = useState<AudioClip[]>(() => cloneJson(store.state.document.value.audioClips ?? []) as AudioClip[]);
  const [status, setStatus] = useState('Changes stay in this draft until Apply.');
  const [error, setError] = useState('');
  const list = useRef<HTMLDivElement>(null);
  const assets = baseline.document.assets.filter((asset) => asset.audio);
  const focusLater = (selector: string) => setTimeout(() => list.current?.parentElement?.querySelector<HTMLElement>(selector)?.focus(), 0);
  const change = (next: AudioClip[]) => {
    setDraft(next);
    setStatus('Unapplied changes.');
  };
  const update = (index: number, patch: Partial<AudioClip>) => change(draft.map((clip, at) => (at === index ? { ...clip, ...patch } : clip)));
  const fade = (value: number): number | undefined => (value > 0 ? value : undefined);
  const apply = () => {
    setError('');
    try {
      setBaseline(applyAudioClipDraft(store, baseline, draft, busy()));
      setStatus('Audio clips applied.');
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
    }
  };
  return (
    <form
      class="audio-clips-form"
      noValidate
      onSubmit={(event) => {
        event.preventDefault();
        apply();
      }}
    >
      {assets.length === 0 && <p class="hint">No audio assets are available. Import a WAV asset in a supported local project first.</p>}
      <div class="audio-clip-rows" ref={list}>
        {draft.map((clip, index) => (
          <fieldset class="audio-clip-row" key={clip.id}>
            <legend>{`Clip ${index + 1}`}</legend>
            <label class="field">
              <span>Asset</span>
              <select class="audio-clip-asset" value={clip.assetId} onChange={(event) => update(index, { assetId: event.currentTarget.value })}>
                {assets.map((asset) => (
                  <option value={asset.id} key={asset.id}>{`${asset.audio!.name} — ${asset.path}`}</option>
                ))}
              </select>
            </label>
            <ClipNumber label="Start frame" min={1} step={1} value={clip.startFrame + 1} onValue={(value) => update(index, { startFrame: value - 1 })} />
            <ClipNumber label="Offset samples" min={0} step={1} value={clip.offsetSamples} onValue={(value) => update(index, { offsetSamples: value })} />
            <ClipNumber label="Gain" min={-16} max={16} step={0.1} value={clip.gain} onValue={(value) => update(index, { gain: value })} />
            <ClipNumber label="Fade in samples" min={0} step={1} value={clip.fadeInSamples ?? 0} onValue={(value) => update(index, { fadeInSamples: fade(value) })} />
            <ClipNumber label="Fade out samples" min={0} step={1} value={clip.fadeOutSamples ?? 0} onValue={(value) => update(index, { fadeOutSamples: fade(value) })} />
            <button
              type="button"
              class="audio-clip-remove"
              onClick={() => {
                change(draft.filter((_, at) => at !== index));
                const next = index < draft.length - 1 ? index : index - 1;
                focusLater(next >= 0 ? `.audio-clip-row:nth-child(${next + 1}) .audio-clip-remove` : '.audio-clip-add');
              }}
            >
              {`Remove clip ${index + 1}`}
            </button>
          </fieldset>
        ))}
      </div>
      <button
        type="button"
        class="audio-clip-add"
        disabled={assets.length === 0 || draft.length >= MAX_CLIPS}
        onClick={() => {
          change([...draft, { id: newId(), assetId: assets[0].id, startFrame: 0, offsetSamples: 0, gain: 1 }]);
          focusLater(`.audio-clip-row:nth-child(${draft.length + 1}) .audio-clip-asset`);
        }}
      >
        Add audio clip
      </button>
      <button type="submit" class="audio-clips-apply">
        Apply audio clips
      </button>
      <SoundDialogFeedback error={error} status={status} />
    </form>
  );
}

/** One number field of a clip row: it keeps the typed text, and Apply names a value out of range. */
function ClipNumber({ label, ...field }: { label: string; value: number; min: number; max?: number; step: number; onValue: (value: number) => void }) {
  const { onValue, ...attributes } = field;
  return (
    <label class="field">
      <span>{label}</span>
      <TypedNumberInput {...attributes} onNumber={onValue} />
    </label>
  );
}
