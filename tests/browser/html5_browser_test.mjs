// html5 pages in headless Chromium, driven by playwright-core: the code text equals the
// source; the light and the dark theme each apply (screenshots of both); a #L12 link
// scrolls to line 12 and highlights it; copying the code gives the source without line
// numbers; the same with the stylesheet linked and without the gutter.
//
// Usage: node html5_browser_test.mjs TARNWICK OUT_DIR   (playwright-core from NODE_PATH)
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { pathToFileURL } from "node:url";

const require = createRequire(import.meta.url);
const { chromium } = require("playwright-core");

const [tarnwick, outDir] = process.argv.slice(2);
const work = fs.mkdtempSync(path.join(fs.realpathSync(outDir), "html5-"));
const failures = [];
const check = (ok, what) => {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
  if (!ok) failures.push(what);
};

// A source longer than the window, with every kind of token, CR LF line ends, a tab and
// a multi-line comment and string.
const lines = [
  ";;; demo.lsp: a <demo> & \"more\"",
  "(defun c:demo (/ pt r)",
  "  (setq pt (getpoint \"\\nCentre: \") r 12.5)",
  ";| a comment",
  "   over two lines |;",
  "\t(command \"_.CIRCLE\" pt r) '(a . b)",
  "  (setq s \"first line",
  "second line\")",
  "  (vla-get-name (vlax-get-acad-object))",
  "  (princ 1e6) (princ 0x1F)",
];
while (lines.length < 120) lines.push(`  (princ "line ${lines.length + 1}") ; café ${lines.length + 1}`);
const source = lines.join("\r\n") + "\r\n";
const shown = source.replaceAll("\r\n", "\n");
fs.mkdirSync(path.join(work, "src"));
fs.writeFileSync(path.join(work, "src", "demo.lsp"), source);

const convert = (out, ...args) =>
  execFileSync(tarnwick, ["-q", "--format", "html5", "--visual-lisp", "-o", path.join(work, out), ...args,
                          path.join(work, "src", "demo.lsp")]);
convert("auto");
convert("linked", "--stylesheet", "look.css", "--no-line-numbers");

const launchArgs = ["--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-sync",
                    "--disable-component-update", "--host-resolver-rules=MAP * ~NOTFOUND"];
if (process.getuid && process.getuid() === 0) launchArgs.push("--no-sandbox");
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: launchArgs });

const themes = { light: { bg: "rgb(255, 255, 255)", k: "rgb(207, 34, 46)", hl: "rgb(255, 248, 197)" },
                 dark: { bg: "rgb(13, 17, 23)", k: "rgb(255, 123, 114)", hl: "rgb(45, 42, 20)" } };

async function open(scheme, page, hash = "") {
  const context = await browser.newContext({ colorScheme: scheme, viewport: { width: 900, height: 600 } });
  await context.grantPermissions(["clipboard-read", "clipboard-write"]);
  const tab = await context.newPage();
  await tab.goto(pathToFileURL(path.join(work, page)).href + hash);
  return { context, tab };
}

for (const [folder, label] of [["auto/demo.htm", "inline style"], ["linked/demo.htm", "linked stylesheet"]]) {
  for (const scheme of ["light", "dark"]) {
    const { context, tab } = await open(scheme, folder);
    const colours = await tab.evaluate(() => ({
      bg: getComputedStyle(document.body).backgroundColor,
      k: getComputedStyle(document.querySelector(".k")).color,
      text: document.querySelector("pre code").textContent,
      gutter: document.querySelectorAll("a.n").length,
      anchors: document.querySelectorAll("pre a[id]").length,
    }));
    check(colours.bg === themes[scheme].bg, `${label}, ${scheme}: page background ${colours.bg}`);
    check(colours.k === themes[scheme].k, `${label}, ${scheme}: keyword colour ${colours.k}`);
    check(colours.text === shown, `${label}, ${scheme}: code text equals the source`);
    check(colours.anchors === lines.length, `${label}: an anchor per line (${colours.anchors})`);
    check(colours.gutter === (folder.startsWith("auto") ? lines.length : 0), `${label}: gutter links (${colours.gutter})`);
    if (folder.startsWith("auto")) await tab.screenshot({ path: path.join(outDir, `html5-${scheme}.png`) });
    await context.close();
  }
}

// A link to line 12: scrolled into view, the line highlighted, its number shown.
{
  const { context, tab } = await open("light", "auto/demo.htm", "#L12");
  const target = await tab.evaluate(() => {
    const a = document.getElementById("L12");
    const r = a.getBoundingClientRect();
    return {
      target: document.querySelector(":target")?.id,
      scrolled: window.scrollY,
      top: r.top,
      height: window.innerHeight,
      highlight: getComputedStyle(a, "::after").backgroundColor,
      other: getComputedStyle(document.getElementById("L13"), "::after").backgroundColor,
      number: getComputedStyle(a, "::before").content,
    };
  });
  check(target.target === "L12", `#L12 is the target (${target.target})`);
  check(target.scrolled > 0 && target.top >= 0 && target.top < target.height / 2,
        `#L12 scrolled into view (scrollY ${target.scrolled}, top ${target.top})`);
  check(target.highlight === themes.light.hl, `line 12 highlighted (${target.highlight})`);
  check(target.other !== themes.light.hl, `line 13 not highlighted (${target.other})`);
  await tab.screenshot({ path: path.join(outDir, "html5-target-L12.png") });
  // The gutter number is a link to its own line.
  await tab.click("#L3");
  check(await tab.evaluate(() => location.hash) === "#L3", "clicking line 3's number targets #L3");
  await context.close();
}

// Copying the code gives the source text, no line numbers: selected from the code's start
// to its end or to the end of the page, the copy is the text without its closing line end
// (Chromium leaves the last line end of a <pre> out of a copied selection).
for (const [page, label] of [["auto/demo.htm", "with the gutter"], ["linked/demo.htm", "without the gutter"]]) {
  for (const whole of [true, false]) {
    const { context, tab } = await open("light", page);
    await tab.evaluate((whole) => {
      const code = document.querySelector("pre code");
      const range = document.createRange();
      if (whole) {
        range.setStartBefore(code);
        range.setEndAfter(document.querySelector("main"));
      } else {
        range.selectNodeContents(code);
      }
      const selection = window.getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
    }, whole);
    await tab.keyboard.press("Control+C");
    const copied = await tab.evaluate(() => navigator.clipboard.readText());
    const expected = shown.slice(0, -1);
    const what = whole ? "the code to the page's end" : "the code's contents";
    check(copied === expected, `copy ${label}, ${what}: the source (${copied.length} of ${expected.length} characters)`);
    check(!/(^|\n)\s*\d+\s*(;;; demo|\(defun)/.test(copied), `copy ${label}, ${what}: no line number`);
    if (copied !== expected) fs.writeFileSync(path.join(outDir, "copied.txt"), copied);
    await context.close();
  }
}

await browser.close();
fs.cpSync(work, path.join(outDir, "html5-pages"), { recursive: true });
fs.rmSync(work, { recursive: true, force: true });
if (failures.length) {
  console.log(`${failures.length} failed`);
  process.exit(1);
}
console.log("html5 browser checks passed");
