// The initial-letter module alone, as a plain script for the JavaScriptCore check of the
// desktop host's engine (tests/jsc). Not part of the embedded front end.
import { defineConfig } from 'vite';

export default defineConfig({
  build: {
    outDir: 'dist-letters',
    emptyOutDir: true,
    target: 'es2021',
    minify: false,
    lib: { entry: 'src/logic/initialLetter.ts', formats: ['iife'], name: 'TavroInitialLetter', fileName: () => 'initial-letter.js' },
  },
});
