// The start of the script that script artwork pages carry: the page's data is
// read from its data element and drawn on its canvas.
import { readArtworkData, runScriptArtwork } from './scriptArtworkPage';

const canvas = document.querySelector('canvas');
const data = readArtworkData(document);
if (canvas && data) void runScriptArtwork(data, canvas);
else if (canvas) canvas.dataset.capture = 'error';
