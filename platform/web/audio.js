// The page's sound output: plays the blocks of mixed stereo frames the page
// posts, in order; silence while none is there.
class KvxOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];
    this.at = 0;
    this.port.onmessage = (e) => {
      if (e.data === 'clear') this.blocks = [];
      else this.blocks.push(e.data);
    };
  }
  process(inputs, outputs) {
    const [left, right] = outputs[0];
    for (let i = 0; i < left.length; i++) {
      const b = this.blocks[0];
      if (!b) {
        left[i] = right[i] = 0;
        continue;
      }
      left[i] = b[2 * this.at];
      right[i] = b[2 * this.at + 1];
      if (++this.at * 2 >= b.length) {
        this.blocks.shift();
        this.at = 0;
      }
    }
    return true;
  }
}
registerProcessor('kvx-output', KvxOutput);
