// Exports that carry no sound (the app build kits, the interactive script
// page and the silent MP4) say so when the document has sound, so that a
// silent result never comes as a surprise.
import type { Project } from '../document/records';

/** Shown beside a silent export's buttons and after its result. */
export const SOUND_NOT_INCLUDED = "The document's sound is not included in this export.";

/** Written in an app build kit's read-me. */
export const KIT_SOUND_NOT_INCLUDED = "The document's sound is not included: the app plays the animation without sound.";

/** Whether the document places sound on its timeline. */
export const documentHasSound = (project: Pick<Project, 'audioClips'>): boolean => (project.audioClips ?? []).length > 0;
