// The body of the "Embed project font" dialog: a TrueType file, the project
// family name (proposed from the file name), the permission tick and the
// button that hands the file and the trimmed name to the import.
import { useState } from 'preact/hooks';

/** The family name proposed for a chosen file: its name without ".ttf", other characters as spaces, trimmed, at most 70. */
export function proposedFamilyName(fileName: string): string {
  return fileName
    .replace(/\.ttf$/i, '')
    .replace(/[^A-Za-z0-9 _-]/g, ' ')
    .trim()
    .slice(0, 70);
}

export function EmbedFontDialog({ importFile }: { importFile: (file: File, name: string) => Promise<void> }) {
  const [file, setFile] = useState<File | null>(null);
  const [name, setName] = useState('');
  const [permitted, setPermitted] = useState(false);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState('');
  const embed = async () => {
    if (!file) return;
    setError('');
    setRunning(true);
    try {
      await importFile(file, name.trim());
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
    } finally {
      setRunning(false);
    }
  };
  return (
    <form
      class="embed-font-form"
      onSubmit={(event) => {
        event.preventDefault();
        void embed();
      }}
    >
      <p class="hint">Import one TrueType face up to 1 MiB. Its bytes will travel with this project and with HTML that uses it.</p>
      <label class="field">
        <span>TrueType font</span>
        <input
          type="file"
          class="embed-font-file"
          accept=".ttf,font/ttf"
          disabled={running}
          onChange={(event) => {
            const chosen = event.currentTarget.files?.[0] ?? null;
            setFile(chosen);
            setPermitted(false);
            if (chosen) setName(proposedFamilyName(chosen.name));
          }}
        />
      </label>
      <label class="field">
        <span>Project family name</span>
        <input type="text" class="embed-font-name" maxLength={70} value={name} disabled={running} onInput={(event) => setName(event.currentTarget.value)} />
      </label>
      <label class="check">
        <input type="checkbox" class="embed-font-permission" checked={permitted} disabled={running} onChange={(event) => setPermitted(event.currentTarget.checked)} />
        I have permission to embed and distribute this font with my project and exports.
      </label>
      <button type="submit" class="embed-font-button" disabled={!file || name.trim() === '' || !permitted || running}>
        Embed font
      </button>
      {error ? (
        <p class="feedback error" role="alert">
          {error}
        </p>
      ) : (
        <p class="feedback" role="status" />
      )}
    </form>
  );
}
