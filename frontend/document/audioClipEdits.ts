// Replacing the timeline's sound clips as one checked change.
import type { AudioClip, Project } from './records';
import { validateProject } from './validateProject';

/**
 * Validates the project, validates a copy carrying the new clips, and stores
 * the validated clips in place (removing the field when the list is empty).
 */
export function setAudioClips(project: Project, clips: AudioClip[]): void {
  validateProject(project);
  const { audioClips: _old, ...rest } = project;
  const candidate = validateProject(clips.length > 0 ? { ...rest, audioClips: clips } : rest);
  if (candidate.audioClips) project.audioClips = candidate.audioClips;
  else delete project.audioClips;
}
