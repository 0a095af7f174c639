// A development chain on 127.0.0.1 for the NFT tests: ganache with ten
// unlocked accounts, our test collection compiled by solc-js and deployed by
// account 0, and a browser wallet for pages under test (/provider.js) that
// signs with one of those accounts through /rpc. Prints one JSON line with
// what a test needs, then runs until it is sent SIGTERM.
'use strict';
const fs = require('fs');
const http = require('http');
const net = require('net');
const path = require('path');
const ganache = require('ganache');
const solc = require('solc');

const chainId = 1337;

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

function compile() {
  const source = fs.readFileSync(path.join(__dirname, 'TestCollection.sol'), 'utf8');
  const input = {
    language: 'Solidity',
    sources: { 'TestCollection.sol': { content: source } },
    // The chain speaks the instruction set of that fork; newer output would not run.
    settings: { evmVersion: 'paris', outputSelection: { '*': { '*': ['evm.bytecode.object'] } } },
  };
  const output = JSON.parse(solc.compile(JSON.stringify(input)));
  const errors = (output.errors || []).filter((e) => e.severity === 'error');
  if (errors.length) throw new Error(errors.map((e) => e.formattedMessage).join('\n'));
  return output.contracts['TestCollection.sol'].TestCollection.evm.bytecode.object;
}

// ABI encoding of the constructor's one string argument.
function encodeString(text) {
  const bytes = Buffer.from(text, 'utf8');
  const word = (n) => n.toString(16).padStart(64, '0');
  const padded = Buffer.concat([bytes, Buffer.alloc((32 - (bytes.length % 32)) % 32)]);
  return word(32) + word(bytes.length) + padded.toString('hex');
}

// The page under test names the accounts in its fragment: #account=N (the
// one the wallet reports) and optionally signer=M (a different key signs).
const providerScript = (rpcUrl, accounts) => `
(function () {
  var accounts = ${JSON.stringify(accounts)};
  var fragment = new URLSearchParams(location.hash.slice(1));
  var account = accounts[Number(fragment.get('account') || '0')];
  var signer = accounts[Number(fragment.get('signer') || fragment.get('account') || '0')];
  var id = 0;
  function rpc(method, params) {
    return fetch(${JSON.stringify(rpcUrl)}, {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ jsonrpc: '2.0', id: ++id, method: method, params: params })
    }).then(function (r) { return r.json(); }).then(function (j) {
      if (j.error) throw new Error(j.error.message);
      return j.result;
    });
  }
  window.ethereum = {
    isTestWallet: true,
    request: function (args) {
      var p = args.params || [];
      switch (args.method) {
        case 'eth_requestAccounts': case 'eth_accounts': return Promise.resolve([account]);
        case 'eth_chainId': return Promise.resolve('0x${chainId.toString(16)}');
        case 'personal_sign': return rpc('eth_sign', [signer, p[0]]);
        default: return Promise.reject(new Error('not offered by the test wallet: ' + args.method));
      }
    }
  };
})();
`;

async function main() {
  const chainPort = await freePort();
  const server = ganache.server({
    chain: { chainId },
    wallet: { deterministic: true, totalAccounts: 10 },
    logging: { quiet: true },
  });
  await server.listen(chainPort, '127.0.0.1');
  const provider = server.provider;
  const accounts = await provider.request({ method: 'eth_accounts', params: [] });

  const code = '0x' + compile() + encodeString('https://nft.example/images/');
  const hash = await provider.request({
    method: 'eth_sendTransaction',
    params: [{ from: accounts[0], data: code, gas: '0x' + (3000000).toString(16) }],
  });
  const receipt = await provider.request({ method: 'eth_getTransactionReceipt', params: [hash] });
  if (!receipt || receipt.status !== '0x1' || !receipt.contractAddress) throw new Error('deployment failed');

  // The browser wallet: a script for the page, and the chain behind it with
  // CORS so the page's origin may call it.
  const walletPort = await freePort();
  const rpcUrl = `http://127.0.0.1:${walletPort}/rpc`;
  const wallet = http.createServer((req, res) => {
    res.setHeader('Access-Control-Allow-Origin', '*');
    res.setHeader('Access-Control-Allow-Headers', 'Content-Type');
    const url = new URL(req.url, 'http://127.0.0.1');
    if (req.method === 'OPTIONS') return res.end();
    if (req.method === 'GET' && url.pathname === '/provider.js') {
      res.setHeader('Content-Type', 'text/javascript');
      return res.end(providerScript(rpcUrl, accounts));
    }
    if (req.method === 'POST' && url.pathname === '/rpc') {
      let body = '';
      req.on('data', (c) => (body += c));
      req.on('end', async () => {
        let call;
        try {
          call = JSON.parse(body);
          const result = await provider.request({ method: call.method, params: call.params || [] });
          res.setHeader('Content-Type', 'application/json');
          res.end(JSON.stringify({ jsonrpc: '2.0', id: call.id, result }));
        } catch (e) {
          res.setHeader('Content-Type', 'application/json');
          res.end(JSON.stringify({ jsonrpc: '2.0', id: call && call.id, error: { code: -32000, message: String(e.message) } }));
        }
      });
      return;
    }
    res.statusCode = 404;
    res.end();
  });
  await new Promise((resolve) => wallet.listen(walletPort, '127.0.0.1', resolve));

  const stop = async () => {
    wallet.close();
    await server.close();
    process.exit(0);
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  // A test killed before it could stop us leaves us to init: go with it.
  const parent = process.ppid;
  setInterval(() => {
    if (process.ppid !== parent) stop();
  }, 1000).unref();
  process.stdout.write(JSON.stringify({
    rpcUrl: `http://127.0.0.1:${chainPort}`,
    chainId,
    contract: receipt.contractAddress.toLowerCase(),
    accounts: accounts.map((a) => a.toLowerCase()),
    walletUrl: `http://127.0.0.1:${walletPort}`,
  }) + '\n');
}

main().catch((e) => {
  process.stderr.write(String(e && e.stack ? e.stack : e) + '\n');
  process.exit(1);
});
