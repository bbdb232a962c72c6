#!/usr/bin/env node
// A site of the fixture tree in headless Chromium (playwright-core over Debian's
// chromium): the index's filter box narrows the list as one types, following a call's
// link lands on the definition's highlighted line, and "used in" opens its list. No
// request leaves file://.
//
// Usage: site_test.js TARNWICK NPM_DIR   (NPM_DIR holds node_modules/playwright-core)
"use strict";
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { pathToFileURL } = require("node:url");

const [tarnwick, npmDir] = process.argv.slice(2);
const { chromium } = require(path.resolve(npmDir, "node_modules", "playwright-core"));
const fixture = path.resolve(__dirname, "..", "data", "site", "src");

async function main() {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), "tarnwick-site-"));
  try {
    execFileSync(tarnwick, ["--site", "-r", "-o", out, fixture], { stdio: "inherit" });
    const executablePath = ["/usr/bin/chromium", "/usr/bin/chromium-browser"].find(fs.existsSync);
    const args = ["--disable-gpu", "--no-first-run"];
    if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");  // the sandbox refuses root
    const browser = await chromium.launch({ executablePath, args, headless: true });
    try {
      const page = await browser.newPage();
      const outside = [];
      await page.route(/^(?!file:)/, (route) => { outside.push(route.request().url()); route.abort(); });
      const errors = [];
      page.on("pageerror", (e) => errors.push(String(e)));

      // The filter box: shown by its script, narrowing the rows and hiding empty folders.
      await page.goto(pathToFileURL(path.join(out, "index.html")).href);
      assert.equal(await page.isVisible("#filter"), true, "the filter box is shown when script runs");
      const rows = () => page.$$eval("section.folder tbody tr", (trs) =>
        trs.filter((tr) => tr.offsetParent !== null).map((tr) => tr.cells[0].textContent));
      assert.deepEqual(await rows(), ["helpers.lsp", "main.lsp", "shapes.lsp"]);
      for (const [typed, expected] of [
        ["library", ["shapes.lsp"]],
        ["shapes", ["main.lsp", "shapes.lsp"]],  // main.lsp loads it
        ["C:DRAW", ["main.lsp"]],
        ["area-of", ["helpers.lsp", "shapes.lsp"]],
        ["area-of beside", ["helpers.lsp"]],
        ["no such name", []],
        ["", ["helpers.lsp", "main.lsp", "shapes.lsp"]],
      ]) {
        await page.fill("#filter", typed);
        assert.deepEqual(await rows(), expected, `filter "${typed}"`);
      }
      await page.fill("#filter", "library");
      const folders = await page.$$eval("section.folder", (s) => s.map((f) => f.hidden));
      assert.deepEqual(folders, [true, false], "a folder without a matching source is hidden");

      // A call's link: to the definition's line in another folder, highlighted, in view.
      await page.goto(pathToFileURL(path.join(out, "app", "main.htm")).href);
      await page.click("a[title='defined in lib/shapes.lsp:6']");
      await page.waitForURL(/\/lib\/shapes\.htm#L6$/);
      const target = await page.evaluate(() => {
        const t = document.querySelector(":target");
        const r = t.getBoundingClientRect();
        const mark = getComputedStyle(t, "::after").backgroundColor;
        return { id: t.id, inView: r.top >= 0 && r.bottom <= innerHeight, mark };
      });
      assert.equal(target.id, "L6");
      assert.equal(target.inView, true, "the line is scrolled into view");
      assert.notEqual(target.mark, "rgba(0, 0, 0, 0)", "the line is highlighted");

      // "used in": collapsed until pressed, then a list whose link leads back to the call.
      const list = "#used-92";
      assert.equal(await page.isVisible(list), false, "the list is collapsed at first");
      await page.click("button[popovertarget='used-92']");
      assert.equal(await page.isVisible(list), true, "pressing the button opens the list");
      await page.click(`${list} a[href='../app/main.htm#L11']`);
      await page.waitForURL(/\/app\/main\.htm#L11$/);
      assert.equal(await page.evaluate(() => document.querySelector(":target").id), "L11");

      // A name defined twice: its link lands on the list of definitions on the index.
      await page.click("a[title='defined 2 times']");
      await page.waitForURL(/\/index\.html#dup-0$/);
      assert.equal(await page.evaluate(() => document.querySelector(":target").querySelectorAll("a").length), 2);

      assert.deepEqual(outside, [], "no request leaves the site");
      assert.deepEqual(errors, [], "no script error");
      console.log("site_test: filter, call links, used-in lists and duplicate lists work in Chromium");
    } finally {
      await browser.close();
    }
  } finally {
    fs.rmSync(out, { recursive: true, force: true });
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
