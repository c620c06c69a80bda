// Starts trevok-basic --lsp for Trevok BASIC files: every error, completion
// and hover comes from the compiler's own front end.
const vscode = require("vscode");
const { LanguageClient } = require("vscode-languageclient/node");

let client;

function activate(context) {
  const compiler = vscode.workspace.getConfiguration("trevokBasic").get("compilerPath") || "trevok-basic";
  const server = { command: compiler, args: ["--lsp"] };
  client = new LanguageClient(
    "trevokBasic",
    "Trevok BASIC",
    { run: server, debug: server },
    { documentSelector: [{ scheme: "file", language: "trevokbasic" }] }
  );
  context.subscriptions.push({ dispose: () => client && client.stop() });
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
