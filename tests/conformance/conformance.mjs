// Wire-protocol conformance: the official AWS SDK for JavaScript v3 talks to
// our back end. If the SDK accepts our answers and our server accepts the
// SDK's signatures, the identity pool and function invoke protocols are right.
//
//   node conformance.mjs --server PATH_TO_brightpip-server   (starts one on 127.0.0.1)
//   node conformance.mjs --url http://127.0.0.1:PORT          (uses a running one)

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

import {
  CognitoIdentityClient,
  GetCredentialsForIdentityCommand,
  GetIdCommand,
} from '@aws-sdk/client-cognito-identity';
import { InvokeCommand, LambdaClient } from '@aws-sdk/client-lambda';

const region = 'us-east-1';
const poolId = 'us-east-1:3b8e4c1a-9d2f-4e6b-a7c5-1f0e9d8c7b6a';

function argument(name) {
  const at = process.argv.indexOf(name);
  return at >= 0 ? process.argv[at + 1] : undefined;
}

async function startServer(exe) {
  const data = mkdtempSync(join(tmpdir(), 'brightpip-conformance-'));
  const child = spawn(exe, ['--listen', '127.0.0.1:0', '--data', data, '--log-level', 'warning'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const lines = createInterface({ input: child.stdout });
  const url = await new Promise((resolve, reject) => {
    child.once('exit', (code) => reject(new Error(`brightpip-server exited with ${code}`)));
    lines.once('line', (line) => {
      const match = /^listening on (http\S+)$/.exec(line);
      if (match) resolve(match[1]);
      else reject(new Error(`unexpected first line: ${line}`));
    });
  });
  const stop = async () => {
    const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
    child.kill('SIGTERM');
    const code = await exited;
    rmSync(data, { recursive: true, force: true });
    assert.equal(code, 0, 'brightpip-server stops cleanly on SIGTERM');
  };
  return { url, stop };
}

let checks = 0;
async function check(what, body) {
  await body();
  checks += 1;
  console.log(`ok ${checks} - ${what}`);
}

async function expectError(promise, name, status) {
  try {
    await promise;
  } catch (error) {
    assert.equal(error.name, name, `error name (${error.message})`);
    assert.equal(error.$metadata?.httpStatusCode, status, 'HTTP status');
    assert.ok(error.message && error.message.length > 0, 'the error has a message');
    return error;
  }
  assert.fail(`expected ${name}`);
}

const decode = (bytes) => JSON.parse(Buffer.from(bytes).toString('utf8'));
const encode = (value) => Buffer.from(JSON.stringify(value));

function basePayload(uid, extra) {
  return {
    gameName: 'Vozeruzaz', UID: uid, FBid: uid, guest: true, loginType: 'None', version: '0.1.0', geo: '',
    platform: 'iOS', IDFA: '', walletAddress: null, nftID: null, zebedeeSupported: true, ...extra,
  };
}

async function main() {
  const exe = argument('--server');
  const given = argument('--url');
  if (!exe && !given) throw new Error('give --server PATH or --url URL');
  const server = given ? { url: given, stop: async () => {} } : await startServer(exe);
  try {
    const identity = new CognitoIdentityClient({ region, endpoint: server.url, maxAttempts: 1 });
    let identityId;
    let credentials;

    await check('GetId issues an identity id of the pool region', async () => {
      const reply = await identity.send(new GetIdCommand({ IdentityPoolId: poolId }));
      assert.match(reply.IdentityId, /^us-east-1:[0-9a-f-]{36}$/);
      identityId = reply.IdentityId;
    });

    await check('GetCredentialsForIdentity returns keys, token and an expiry the SDK reads as a date', async () => {
      const reply = await identity.send(new GetCredentialsForIdentityCommand({ IdentityId: identityId }));
      assert.equal(reply.IdentityId, identityId);
      credentials = reply.Credentials;
      assert.ok(credentials.AccessKeyId && credentials.SecretKey && credentials.SessionToken);
      assert.ok(credentials.Expiration instanceof Date);
      const minutes = (credentials.Expiration.getTime() - Date.now()) / 60000;
      assert.ok(minutes > 50 && minutes < 70, `expires in about an hour (${minutes} min)`);
    });

    await check('identity errors reach the SDK as typed exceptions', async () => {
      await expectError(
        identity.send(new GetCredentialsForIdentityCommand({ IdentityId: 'us-east-1:00000000-0000-4000-8000-000000000000' })),
        'ResourceNotFoundException', 400);
    });

    const lambda = new LambdaClient({
      region,
      endpoint: server.url,
      maxAttempts: 1,
      credentials: {
        accessKeyId: credentials.AccessKeyId,
        secretAccessKey: credentials.SecretKey,
        sessionToken: credentials.SessionToken,
      },
    });
    const uid = `conformance-${Date.now()}`;
    const invoke = (FunctionName, payload, Qualifier = 'live') =>
      lambda.send(new InvokeCommand({ FunctionName, Qualifier, Payload: encode(payload) }));

    await check('the SDK-signed invoke of GameSettings is accepted and answered', async () => {
      const reply = await invoke('GameSettings', basePayload(uid));
      assert.equal(reply.StatusCode, 200);
      assert.equal(reply.FunctionError, undefined);
      assert.equal(reply.ExecutedVersion, '$LATEST');
      assert.ok('awsEventSettings' in decode(reply.Payload));
    });

    await check('statistics: submit a win and read it back', async () => {
      const submit = await invoke('Vozeruzaz-Core', basePayload(uid, { requestType: 'submit', gameWon: true, moves: 101, gameTime: 222 }));
      assert.equal(submit.FunctionError, undefined);
      const core = decode((await invoke('Vozeruzaz-Core', basePayload(uid, { requestType: 'get' }))).Payload);
      assert.equal(core.played, 1);
      assert.equal(core.won, 1);
      assert.equal(core.bestTime.time, 222);
    });

    await check('every name form of a function reaches it, with and without a qualifier', async () => {
      const arn = 'arn:aws:lambda:us-east-1:000000000000:function:Vozeruzaz-Core';
      const forms = [
        ['Vozeruzaz-Core', undefined], ['Vozeruzaz-Core', 'live'], ['Vozeruzaz-Core:live', undefined],
        [arn, undefined], [arn, 'live'], [`${arn}:live`, undefined], [`${arn}:live`, 'live'], [`${arn}:$LATEST`, undefined],
        ['000000000000:function:Vozeruzaz-Core', undefined], ['000000000000:function:Vozeruzaz-Core:dev', undefined],
        ['000000000000:function:Vozeruzaz-Core', 'dev'],
      ];
      for (const [FunctionName, Qualifier] of forms) {
        const reply = await lambda.send(new InvokeCommand({ FunctionName, Qualifier, Payload: encode(basePayload(uid, { requestType: 'get' })) }));
        assert.equal(reply.StatusCode, 200, `${FunctionName} / ${Qualifier}`);
        assert.equal(reply.FunctionError, undefined, `${FunctionName} / ${Qualifier}`);
        assert.equal(decode(reply.Payload).played, 1, `${FunctionName} / ${Qualifier}`);
      }
      await expectError(
        lambda.send(new InvokeCommand({ FunctionName: `${arn}:live`, Qualifier: 'dev', Payload: encode({}) })),
        'InvalidParameterValueException', 400);
      await expectError(
        lambda.send(new InvokeCommand({ FunctionName: '111111111111:function:Vozeruzaz-Core', Payload: encode({}) })),
        'ResourceNotFoundException', 404);
    });

    await check('a resent submit with the same requestId counts once', async () => {
      const submit = basePayload(uid, { requestType: 'submit', gameWon: false, moves: 5, gameTime: 9, requestId: `r-${uid}` });
      const first = decode((await invoke('Vozeruzaz-Core', submit)).Payload);
      const again = decode((await invoke('Vozeruzaz-Core', submit)).Payload);
      assert.equal(first.played, 2);
      assert.equal(again.played, 2);
      const core = decode((await invoke('Vozeruzaz-Core', basePayload(uid, { requestType: 'get' }))).Payload);
      assert.equal(core.played, 2);
    });

    await check('an event batch is stored once when it is sent twice', async () => {
      const batch = { batchId: `batch-${uid}`, events: [{ UID: uid, eventDescription: 'Lobby_Ready', location: 'Lobby' }] };
      assert.equal(decode((await invoke('Framework-RecordEventBatch', batch)).Payload).duplicate, false);
      assert.equal(decode((await invoke('Framework-RecordEventBatch', batch)).Payload).duplicate, true);
    });

    await check('a function error comes back the Lambda way', async () => {
      const reply = await invoke('Vozeruzaz-Core', basePayload(uid, { requestType: 'nonsense' }));
      assert.equal(reply.StatusCode, 200);
      assert.equal(reply.FunctionError, 'Unhandled');
      const error = decode(reply.Payload);
      assert.ok(error.errorMessage.includes('nonsense'));
      assert.equal(error.errorType, 'InvalidRequestType');
    });

    await check('an unknown function is ResourceNotFoundException', async () => {
      await expectError(invoke('Vozeruzaz-Missing', {}), 'ResourceNotFoundException', 404);
    });

    await check('another player\'s id is refused', async () => {
      const second = await identity.send(new GetIdCommand({ IdentityPoolId: poolId }));
      const secondKeys = (await identity.send(new GetCredentialsForIdentityCommand({ IdentityId: second.IdentityId }))).Credentials;
      const intruder = new LambdaClient({
        region, endpoint: server.url, maxAttempts: 1,
        credentials: { accessKeyId: secondKeys.AccessKeyId, secretAccessKey: secondKeys.SecretKey, sessionToken: secondKeys.SessionToken },
      });
      await expectError(
        intruder.send(new InvokeCommand({ FunctionName: 'Vozeruzaz-Core', Qualifier: 'live', Payload: encode(basePayload(uid, { requestType: 'get' })) })),
        'AccessDeniedException', 403);
    });

    await check('a wrong secret is InvalidSignatureException', async () => {
      const forged = new LambdaClient({
        region, endpoint: server.url, maxAttempts: 1,
        credentials: { accessKeyId: credentials.AccessKeyId, secretAccessKey: 'wrong', sessionToken: credentials.SessionToken },
      });
      await expectError(
        forged.send(new InvokeCommand({ FunctionName: 'GameSettings', Qualifier: 'live', Payload: encode({}) })),
        'InvalidSignatureException', 403);
    });
  } finally {
    await server.stop();
  }
  console.log(`conformance: ${checks} checks passed`);
}

main().catch((error) => {
  console.error(`conformance: FAILED: ${error.stack || error}`);
  process.exit(1);
});
