// The exported page with the player script that the front end's build bundles
// from the stage's own drawing code.
import playerSource from 'virtual:tavrin-player-source';
import type { Project } from '../document/records';
import { compileAnimation, playerPageText, type HtmlPlayerOptions } from './htmlPage';

/** The self-contained HTML page that plays (or, in a capture mode, draws on request) the document. */
export function buildHtmlPlayer(project: Project, options: HtmlPlayerOptions = {}): string {
  return playerPageText(compileAnimation(project, options), playerSource);
}
