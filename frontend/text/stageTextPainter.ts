// The stage's painter of text with styled runs: the shape's text settings
// handed to the rich text painter, installed once for the whole page.
import { installStyledTextPainter, type StyledTextPainter } from '../stage/renderShape';
import { richPaint, type RichLayout } from './richPaint';

export const stageTextPainter: StyledTextPainter = (context, options) =>
  richPaint(context, {
    ...options.text,
    runs: options.runs,
    width: options.width,
    direction: options.direction,
    fillEnabled: options.fillEnabled,
    stroke: options.stroke,
    measureOnly: options.measureOnly,
    prepared: options.prepared as RichLayout | undefined,
    fillMode: options.fillMode,
  });

export function installStageTextPainter(): void {
  installStyledTextPainter(stageTextPainter);
}
