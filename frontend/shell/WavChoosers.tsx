// One file chooser per sound the document plays, for exports that mix the
// timeline's sound: the project folder's audio store gives the saved WAVs,
// and a picked file stands in for (or overrides) a sound's saved one.
import type { JSX } from 'preact';

type PickUpdate = (update: (current: ReadonlyMap<string, Blob>) => ReadonlyMap<string, Blob>) => void;

/** One file input per sound path (aria-label "WAV for <path>"); the picked files by path. */
export function WavFileInputs({ paths, disabled, onPick }: { paths: readonly string[]; disabled: boolean; onPick: PickUpdate }): JSX.Element {
  return (
    <>
      {paths.map((path) => (
        <label key={path}>
          {path}{' '}
          <input type="file" accept=".wav,audio/wav" aria-label={`WAV for ${path}`} disabled={disabled}
            onChange={(event) => {
              const file = event.currentTarget.files?.[0];
              onPick((current) => {
                const next = new Map(current);
                if (file) next.set(path, file);
                else next.delete(path);
                return next;
              });
            }} />
        </label>
      ))}
    </>
  );
}

export interface WavChoosersProps {
  /** The sound asset paths, each once. */
  paths: readonly string[];
  /** The document has a project folder whose saved WAVs load. */
  saved: boolean;
  disabled: boolean;
  /** What the picked files override the saved ones for: "bundle", "export". */
  purpose: string;
  /** Called with the picked files by path after each choice. */
  onPick: PickUpdate;
}

/** The file inputs in a fieldset with the note that says whether saved WAVs load. */
export function WavChoosers({ paths, saved, disabled, purpose, onPick }: WavChoosersProps): JSX.Element {
  return (
    <fieldset class="export-wavs">
      <p class="export-note">
        {saved ? `Saved WAVs will load; optional files override them for this ${purpose}.` : 'Choose every referenced WAV. Files stay separate from project artwork and are validated against saved metadata.'}
      </p>
      <WavFileInputs paths={paths} disabled={disabled} onPick={onPick} />
    </fieldset>
  );
}
