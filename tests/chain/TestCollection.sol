// SPDX-License-Identifier: MIT
pragma solidity ^0.8.20;

// The smallest ERC-721 the ownership checks meet on a real chain: owners,
// balances, enumeration by owner, token URIs, transfers and minting by the
// deployer. Nothing here is meant for a public network.
contract TestCollection {
    event Transfer(address indexed from, address indexed to, uint256 indexed tokenId);

    address public immutable minter;
    string private baseUri;
    mapping(uint256 => address) private owners;
    mapping(address => uint256[]) private owned;
    mapping(uint256 => uint256) private indexInOwned;

    constructor(string memory uriBase) {
        minter = msg.sender;
        baseUri = uriBase;
    }

    function supportsInterface(bytes4 id) external pure returns (bool) {
        // ERC-165, ERC-721, ERC-721 metadata, ERC-721 enumerable (by owner only)
        return id == 0x01ffc9a7 || id == 0x80ac58cd || id == 0x5b5e139f || id == 0x780e9d63;
    }

    function name() external pure returns (string memory) { return "Brightpip Test"; }

    function balanceOf(address owner) external view returns (uint256) {
        require(owner != address(0), "zero address");
        return owned[owner].length;
    }

    function ownerOf(uint256 tokenId) public view returns (address) {
        address owner = owners[tokenId];
        require(owner != address(0), "no such token");
        return owner;
    }

    function tokenOfOwnerByIndex(address owner, uint256 index) external view returns (uint256) {
        require(index < owned[owner].length, "index out of range");
        return owned[owner][index];
    }

    function tokenURI(uint256 tokenId) external view returns (string memory) {
        ownerOf(tokenId);
        return string(abi.encodePacked(baseUri, toDecimal(tokenId), ".png"));
    }

    function mint(address to, uint256 tokenId) external {
        require(msg.sender == minter, "only the minter mints");
        require(to != address(0) && owners[tokenId] == address(0), "cannot mint");
        take(to, tokenId);
        emit Transfer(address(0), to, tokenId);
    }

    function transferFrom(address from, address to, uint256 tokenId) external {
        require(ownerOf(tokenId) == from && msg.sender == from, "not the owner");
        require(to != address(0), "zero address");
        uint256[] storage list = owned[from];
        uint256 at = indexInOwned[tokenId];
        uint256 last = list[list.length - 1];
        list[at] = last;
        indexInOwned[last] = at;
        list.pop();
        take(to, tokenId);
        emit Transfer(from, to, tokenId);
    }

    function take(address to, uint256 tokenId) private {
        owners[tokenId] = to;
        indexInOwned[tokenId] = owned[to].length;
        owned[to].push(tokenId);
    }

    function toDecimal(uint256 v) private pure returns (string memory) {
        if (v == 0) return "0";
        uint256 digits;
        for (uint256 t = v; t != 0; t /= 10) digits++;
        bytes memory out = new bytes(digits);
        for (; v != 0; v /= 10) out[--digits] = bytes1(uint8(48 + (v % 10)));
        return string(out);
    }
}
