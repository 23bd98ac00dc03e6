// The circle the first-animation tests draw with the Oval tool, read back
// from the stage: the default drawing fill and a page script answering the
// mean x, in page pixels, of the stage pixels in that fill (null when none),
// and one answering their mean point.
export const DRAWN_FILL = [0x6d, 0x5e, 0xfc];

export const DRAWN_FILL_POINT = `
  const rgb = ${JSON.stringify(DRAWN_FILL)};
  const canvas = document.getElementById('drawing-stage');
  const box = canvas.getBoundingClientRect();
  const { data, width } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
  let sumX = 0;
  let sumY = 0;
  let count = 0;
  for (let i = 0; i < data.length; i += 4) {
    if (Math.abs(data[i] - rgb[0]) <= 2 && Math.abs(data[i + 1] - rgb[1]) <= 2 && Math.abs(data[i + 2] - rgb[2]) <= 2 && data[i + 3] === 255) {
      sumX += (i / 4) % width;
      sumY += Math.floor(i / 4 / width);
      count += 1;
    }
  }
  return count === 0 ? null : { x: box.left + (sumX / count) * (box.width / canvas.width), y: box.top + (sumY / count) * (box.height / canvas.height) };`;

export const DRAWN_FILL_CENTRE = `return (() => {${DRAWN_FILL_POINT}})()?.x ?? null;`;
