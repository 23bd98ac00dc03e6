// Script previews read the project's WAVs through the audio store of the
// folder the project had when the preview opened; a reader made with no
// folder is none, so the preview asks for the files instead.
import type { ScriptWavReader } from '../scripting/scriptPreviewSound';
import { openAudioStore } from '../sound/audioStore';

export function projectWavReader(folder: string | null, readFolder: () => string | null): ScriptWavReader | undefined {
  if (folder === null) return undefined;
  return async (path, signal) => {
    if (readFolder() !== folder) throw new Error('The script preview audio folder changed.');
    const bytes = await openAudioStore(folder).readAudio(path, signal);
    if (readFolder() !== folder) throw new Error('The script preview audio folder changed.');
    return bytes;
  };
}
